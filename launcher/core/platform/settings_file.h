#pragma once

// Whole files, as the launcher keeps its settings: read at once and replaced at once. Paths are
// UTF-8.

#include <string>
#include <string_view>

// The file's bytes in *content; a file that does not exist reads as empty. False with *error
// (naming the file) when it exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string* content, std::string* error);

// Writes content to a temporary file beside path and renames it over path, so that a reader
// finds the old content or the new, never half of it; missing folders are created first. False
// with *error (naming the file) when it cannot, and then path is as it was.
bool ReplaceWholeFile(const std::string& path, std::string_view content, std::string* error);
