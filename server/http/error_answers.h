#pragma once

#include "http/http_types.h"

#include <string_view>

// The one place that builds answers carrying an error status. Their bodies name only the
// status, never anything from the request.
Answer NotFoundAnswer();
Answer InternalErrorAnswer();
Answer ErrorAnswer(int status);
// An error answer whose body is one line of plain text saying why (reason, followed by CR LF),
// for command-line clients and for the page script that shows it beside a failed upload.
// reason is a text of our own, never request data.
Answer ReasonAnswer(int status, std::string_view reason);
