#pragma once

#include "http_types.h"

// The one place that builds answers carrying an error status. Their bodies name only the
// status, never anything from the request.
Answer NotFoundAnswer();
Answer InternalErrorAnswer();
Answer ErrorAnswer(int status);
