#pragma once

#include "texts.h"

#include <string>

// The fixed pieces of every folder and search page, built once at start-up in the chosen
// language. A page is head + tableHead + rows (each on a line of its own) + tail.
struct PageFragments {
    std::string pageHead;
    std::string tableHead;
    std::string pageTail;
};

PageFragments BuildPageFragments(const InterfaceTexts& texts);

// Joins the pieces and the rows into one page body: pageHead + tableHead + rows + CR LF +
// pageTail + CR LF. rows is the concatenation of CR LF + row for every row (empty when
// there is none), so each row and the tail start a line of their own and the body ends
// with CR LF, as every page of the server does.
std::string AssemblePage(const PageFragments& fragments, const std::string& rows);
