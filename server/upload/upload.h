#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>
#include <system_error>

// A POST into the folder targetPath: every file part of the form body is written into that
// folder (created when missing) as it arrives, and appears under its name, or the next free
// numbered variant of it, only once it is whole. No existing entry is ever replaced.
// Folders the request made are removed again when it ends with nothing saved in them.
// The answer: 200 with an empty body when every file part was saved, 500 when any could not
// be written, else 400 when a name was refused or the form was malformed. A 500 or a refused
// name carries a one-line reason the page shows beside the failed file.
Reply ReceiveUpload(const ServerContext& context, const Request& request, const std::string& targetPath);

// The reason shown for a file that could not be written because of error.
const std::string& WriteFailureReason(const std::error_code& error, const InterfaceTexts& texts);
