#pragma once

// What a client of resumable uploads (tus 1.0.0) sends in its headers and query, read by pure
// functions: every value is decoded and checked here before anything uses it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kTusVersion = "1.0.0";
inline constexpr std::string_view kTusExtensions = "creation,creation-with-upload,termination,expiration";
inline constexpr std::string_view kOffsetStreamType = "application/offset+octet-stream";

// Upload-Length and Upload-Offset: decimal digits alone (blanks around them are dropped), at
// most 2^63 - 1, as the protocol allows. Nothing for a sign, an empty value or anything else.
std::optional<std::uint64_t> ParseUploadNumber(std::string_view text);

// Upload-Metadata: pairs separated by ",", each a key, then optionally a blank and the value in
// base64. A key is printable ASCII without blank or ",", and comes at most once. Nothing when
// the header is malformed.
using UploadMetadata = std::vector<std::pair<std::string, std::string>>;
std::optional<UploadMetadata> ParseUploadMetadata(std::string_view text);

// The name the client gives the new file: the value of "relativePath" when given and not empty
// (a file of a folder upload, "/" between its folders), else that of "filename". Nothing when
// neither is given; the name itself is judged by ParseUploadName.
std::optional<std::string> ClientNameOf(const UploadMetadata& metadata);

// An upload's id: 32 lowercase hexadecimal digits, 128 random bits.
bool IsUploadId(std::string_view text);

// The value of the query parameter "upload" in a request target ("" for "?upload" alone);
// nothing when the query names no "upload". The value is taken as sent: an id has nothing to
// decode.
std::optional<std::string_view> UploadQueryValue(std::string_view target);

// Whether the Content-Type names the body of a resumable upload (letter case aside,
// parameters allowed).
bool IsOffsetStream(std::optional<std::string_view> contentType);
