/*
 * Reports a failed login on the console and in the log, counts it with the throttle when it was a
 * guess, and builds the 429 answer for an address that has to wait.
 */
#include "login/failed_login.h"

#include "http/error_answers.h"
#include "login/login_throttle.h"
#include "platform/console.h"
#include "site/activity_log.h"

#include <chrono>
#include <ctime>

void RecordFailedLogin(const ServerContext& context, const std::string& clientAddress, std::string_view user,
                       bool guessed)
{
    const InterfaceTexts& texts = context.texts;
    ConsoleLine(FormatLogTimestamp(std::time(nullptr)) + "Warning: " + clientAddress + " " + texts.AuthFailedText);
    context.log.LogEvent(LogLevel::Error, clientAddress, texts.AuthFailedText + " " + texts.WrongCredentialsText, user);
    if (!guessed) {
        return;
    }
    // CountFailure gives a time only for the failure that reaches the limit, so the line about
    // refused logins is written once per window, not again for failures that follow.
    if (const auto until = context.throttle.CountFailure(clientAddress)) {
        const std::string untilText = FormatLocalDateTime(std::chrono::system_clock::to_time_t(*until));
        context.log.LogEvent(LogLevel::Warning, clientAddress, texts.LoginsRefusedText + " " + untilText);
    }
}

Answer TooManyLoginsAnswer(std::int64_t secondsToWait)
{
    Answer answer = ErrorAnswer(429);
    answer.headers.emplace_back("Retry-After", std::to_string(secondsToWait));
    return answer;
}
