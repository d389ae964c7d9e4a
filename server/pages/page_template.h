#pragma once

#include "text/interface_texts.h"

#include <string>

// The fixed pieces of every folder and search page, built once at start-up in the chosen
// language. A page is head + tableHead + rows (each on a line of its own) + tail; the head of a
// folder page also holds the link to the folder's zip.
struct PageFragments {
    std::string pageHead;
    std::string tableHead;
    std::string pageTail;
    std::string folderPageHead;  // pageHead with the zip link
};

PageFragments BuildPageFragments(const InterfaceTexts& texts);

// Ends a page made of pageHead + tableHead + rows: the tail on a line of its own, and the
// CR LF that ends every page body of the server. Each row starts with CR LF itself.
void AppendPageEnd(std::string& page, const PageFragments& fragments);
