/*
 * Decides whether the typed values can start a server, and with which port text. CheckActivation
 * tests the folder, the login pair and the port in that order and returns at the first problem, so
 * one message is shown at a time; its port text comes from UsablePortText and is filled only on
 * success. ProblemText then words the result. Nothing is kept between calls.
 */
#include "launcher/core/activation.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

bool IsSignedDecimal(std::string_view text)
{
    if (text.starts_with('+') || text.starts_with('-')) {
        // Only one sign comes off, so "+-5" fails on the digits below; from_chars alone would
        // accept the "-5" left after the plus.
        text.remove_prefix(1);
    }
    // all_of is true for an empty range, so "" and "+" need the first test.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> UsablePortText(const std::string& text)
{
    if (!IsSignedDecimal(text)) {
        return std::nullopt;
    }
    // from_chars takes a "-" but no "+".
    const std::string_view digits = text.starts_with('+') ? std::string_view(text).substr(1) : std::string_view(text);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // "0" and "-5" become "80", while "-99999999999" was already refused above as out of range.
    if (number < 1) {
        return "80";
    }
    if (number > 65535) {
        return std::nullopt;
    }
    return text;
}

ActivationCheck CheckActivation(const ActivationBoxes& boxes)
{
    if (boxes.path.empty()) {
        return {ActivationProblem::EmptyFolder, {}};
    }
    // Both empty passes this test and the next: a login is optional.
    if (!boxes.password.empty() && boxes.user.empty()) {
        return {ActivationProblem::UserMissing, {}};
    }
    if (!boxes.user.empty() && boxes.password.empty()) {
        return {ActivationProblem::PasswordMissing, {}};
    }
    const std::optional<std::string> port = UsablePortText(boxes.port);
    if (!port) {
        return {ActivationProblem::PortInvalid, {}};
    }
    return {ActivationProblem::None, *port};
}

std::string ProblemText(ActivationProblem problem, const LauncherTexts& texts)
{
    switch (problem) {
    case ActivationProblem::None:
        return {};
    case ActivationProblem::EmptyFolder:
        return texts.EmptyPathText;
    case ActivationProblem::UserMissing:
    case ActivationProblem::PasswordMissing:
        return texts.CredentialsPairText;
    case ActivationProblem::PortInvalid:
        return texts.PortInvalidText;
    }
    return {};
}
