#pragma once

#include <string>
#include <string_view>

// The Content-Disposition value of a download saved under fileName (UTF-8): "attachment", an
// ASCII filename= for clients that know no other (every other byte, and the quote, "\" and
// "%", as "_") and filename*= with the name percent-encoded as UTF-8, which the others prefer.
std::string AttachmentDisposition(std::string_view fileName);
