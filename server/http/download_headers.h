#pragma once

#include <string>
#include <string_view>

// The Content-Disposition value of a download saved under fileName (UTF-8): "attachment", an
// ASCII filename= for clients that know no other (every other byte, and the quote, "\" and
// "%", as "_") and filename*= with the name percent-encoded as UTF-8, which the others prefer.
std::string AttachmentDisposition(std::string_view fileName);

// Whether the query of a request target (after the first "?") holds a parameter named name,
// with or without a value: "?zip", "?a=1&zip", "?zip=1". Names are compared as sent.
bool HasQueryParameter(std::string_view rawTarget, std::string_view name);
