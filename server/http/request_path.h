#pragma once

#include <optional>
#include <string>
#include <string_view>

// The request target's path, before "?", as the client sent it: a "/" is put in front when
// it is missing, and the path "/" alone becomes the empty text (the published folder itself).
std::string RawRequestPath(std::string_view target);

// Decodes a raw path: "%" with two hex digits becomes that byte and "+" a blank.
// Empty when an escape is malformed, a byte is NUL, the result is not valid UTF-8, a
// segment (between "/" or "\") is "..", it holds "//", or the system would read it as more
// than names of folders and files (IsForeignPath): such a path names nothing and never
// reaches the disk. A browser takes "//host" as another site: a page whose address or
// links begin that way (also after "/SEARCH") would send its links and uploads there.
std::optional<std::string> DecodeRequestPath(std::string_view rawPath);

// Whether a segment of path (between "/" or "\") is "..".
bool HasDotDotSegment(std::string_view path);

// Percent/plus decoding alone, for logging a path that failed DecodeRequestPath; malformed
// escapes are kept as they are.
std::string DecodeLoosely(std::string_view raw);

// The place on disk of a decoded request path below the published folder, in the system's
// form ("\" between folders on Windows).
std::string TargetPathOf(const std::string& serveFolder, const std::string& requestPath);
