#pragma once

#include "text/interface_texts.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The table rows of folder and search pages. Each row starts with CR LF, so that it stands on
// a line of its own after the table head or the row before it. The link is given ready
// (percent-encoded); the name is escaped here.

// The link to an entry of a folder: the folder's link, "/" and the entry's name percent-
// encoded. Written into link, which keeps its memory from one entry to the next.
void SetEntryLink(std::string& link, std::string_view folderLink, std::string_view name);

// Room for the fixed text of one row, for sizing a page's buffer up front.
constexpr std::size_t kRowFixedBytes = 200;

void AppendFolderRow(std::string& out, std::string_view link, std::string_view name, std::time_t modified,
                     const InterfaceTexts& texts);

void AppendFileRow(std::string& out, std::string_view link, std::string_view name, std::time_t modified,
                   std::uint64_t size);

// The single row of a search that found nothing.
void AppendNoMatchRow(std::string& out, const InterfaceTexts& texts);
