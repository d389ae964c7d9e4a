#pragma once

#include <string>
#include <vector>

// text as a QR code for the terminal, one string a line (without the line break). Each
// character cell holds two rows of modules, drawn with the half blocks "▀", "▄", "█" and a
// blank; every line sets its own colours (dark on light, whatever the terminal's are) and
// resets them at its end. A quiet zone of two modules surrounds the code. Empty when text is
// empty or too long for a code.
std::vector<std::string> ConsoleQrCodeLines(const std::string& text);
