/*
 * NotFoundAnswer and InternalErrorAnswer go through ErrorAnswer, which takes its HTML from
 * StatusPage; ReasonAnswer fills in a text body itself.
 */
#include "http/error_answers.h"

#include <microhttpd.h>

namespace {

std::string StatusPage(int status)
{
    // Goes into the HTML unescaped: a number and the library's phrase, as in "404 Not Found".
    const std::string title = std::to_string(status) + " " + MHD_get_reason_phrase_for(status);
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\r\n";
}

}  // namespace

Answer ErrorAnswer(int status)
{
    Answer answer;
    answer.status = status;
    answer.body = StatusPage(status);
    return answer;
}

Answer NotFoundAnswer()
{
    return ErrorAnswer(404);
}

Answer InternalErrorAnswer()
{
    return ErrorAnswer(500);
}

Answer ReasonAnswer(int status, std::string_view reason)
{
    Answer answer;
    answer.status = status;
    // ErrorAnswer leaves this at Answer's default.
    answer.contentType = "text/plain; charset=utf-8";
    answer.body.assign(reason);
    answer.body += "\r\n";
    return answer;
}
