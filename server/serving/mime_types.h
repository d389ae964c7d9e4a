#pragma once

#include <string>
#include <string_view>

// The content type a file is served under, chosen by the extension of its name (the part from
// the last "." on, ASCII letters compared without case). A name or a full path may be given;
// only the name after the last "/" counts. Unknown or missing extensions give
// "application/octet-stream". No charset is added, not even to the text types.
std::string MimeTypeOf(std::string_view fileName);
