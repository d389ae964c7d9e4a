#pragma once

#include <string_view>

// The folder symbol in front of every folder row: a 20x20 PNG built into the program.
std::string_view FolderIconPng();
