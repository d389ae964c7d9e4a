#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// The modules of a code printed on a terminal with half blocks, one string a row, '#' for dark
// and ' ' for light: each line must set dark-on-light colours first and reset them last, and hold
// only the half blocks "▀", "▄", "█" and blanks between. nullopt when a line is not so.
std::optional<std::vector<std::string>> HalfBlockModules(const std::vector<std::string>& lines);

// What zbarimg reads in modules drawn with pixelsPerModule pixels a module, with no margin of
// its own: the quiet zone must be in the modules. Empty when it finds no code.
std::string DecodeModules(const std::vector<std::string>& modules, int pixelsPerModule = 4);

}  // namespace velmora::test
