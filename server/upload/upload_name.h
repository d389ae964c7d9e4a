#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where an uploaded file goes below the target folder, from the name the client gave it.
struct UploadName {
    std::vector<std::string> folders;  // created below the target folder, in order
    std::string fileName;
};

// Reads the client's name: "/" and "\" separate folders. Refused (nothing) when it is empty,
// begins with a separator, holds ":", a NUL or another control character, is not valid
// UTF-8, has a ".." segment, ends without a file name, has a segment longer than a file
// system takes, one the system refuses (IsRefusedName), or one of the server's temporary
// forms (IsTemporaryName), which no request could name. Empty and "." folder segments
// are skipped.
std::optional<UploadName> ParseUploadName(std::string_view clientName);

// The n-th numbered variant of a file name: the stem (up to the first ".") + "(n)" + the
// extension (from the last "."), so photo.final.jpg gives photo(1).jpg. n = 0 is the name
// itself.
std::string NumberedName(std::string_view fileName, unsigned n);
