// The checks of Activate: the port rule, the folder and the name/password pair, in that order.
#include "launcher/core/activation.h"

#include <gtest/gtest.h>

namespace {

// Feeds tables of input to the launcher's start checks and compares what comes out. The port text
// is tried alone, then all boxes together, where rows with several mistakes show which is reported
// first, and last the message for each problem in both languages. The cases share no state.
// EXPECT_ lets the loop go on after a failure, so the text streamed behind it has to name the row.
TEST(Activation, UsablePortText)
{
    const struct {
        std::string typed;
        // The text to use, or nothing when the port is refused. Numbers up to zero become "80",
        // but only within 32 bits: -2147483648 does, while -2147483649 is refused.
        std::optional<std::string> usable;
    } cases[] = {
        {"8080", "8080"},
        {"1", "1"},
        {"65535", "65535"},
        {"080", "080"},  // as typed: the address shows what the box shows
        {"+80", "+80"},
        {"0", "80"},
        {"-5", "80"},
        {"-0", "80"},
        {"-2147483648", "80"},
        {"65536", std::nullopt},
        {"70000", std::nullopt},
        {"2147483647", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967376", std::nullopt},  // 80 in its low 32 bits
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"0x50", std::nullopt},
        {"80a", std::nullopt},
        {"８０", std::nullopt},  // full-width digits
    };
    // The quotes in the message make blanks and an empty text visible.
    for (const auto& c : cases) {
        EXPECT_EQ(UsablePortText(c.typed), c.usable) << '"' << c.typed << '"';
    }
}

TEST(Activation, ChecksInOrder)
{
    const struct {
        const char* name;
        ActivationBoxes boxes;
        ActivationProblem problem;
        // Stays empty for every problem, even when the box holds a usable number; "0" without a
        // problem gives "80".
        std::string port;
    } cases[] = {
        {"folder and port", {"/srv", "", "", "8080"}, ActivationProblem::None, "8080"},
        {"with login", {"/srv", "anna", "secret", "0"}, ActivationProblem::None, "80"},
        {"empty folder first", {"", "", "x", "abc"}, ActivationProblem::EmptyFolder, ""},
        {"password without user", {"/srv", "", "secret", "abc"}, ActivationProblem::UserMissing, ""},
        {"user without password", {"/srv", "anna", "", "abc"}, ActivationProblem::PasswordMissing, ""},
        {"port last", {"/srv", "anna", "secret", "70000"}, ActivationProblem::PortInvalid, ""},
        {"blank folder is a folder", {" ", "", "", "1"}, ActivationProblem::None, "1"},
    };
    for (const auto& c : cases) {
        const ActivationCheck check = CheckActivation(c.boxes);
        EXPECT_EQ(check.problem, c.problem) << c.name;
        EXPECT_EQ(check.port, c.port) << c.name;
    }
}

TEST(Activation, ProblemTexts)
{
    for (const bool chinese : {false, true}) {
        const LauncherTexts texts = LoadLauncherTexts(chinese);
        EXPECT_EQ(ProblemText(ActivationProblem::None, texts), "");
        EXPECT_EQ(ProblemText(ActivationProblem::EmptyFolder, texts), texts.EmptyPathText);
        // Both halves of an incomplete pair share one text.
        EXPECT_EQ(ProblemText(ActivationProblem::UserMissing, texts), texts.CredentialsPairText);
        EXPECT_EQ(ProblemText(ActivationProblem::PasswordMissing, texts), texts.CredentialsPairText);
        EXPECT_EQ(ProblemText(ActivationProblem::PortInvalid, texts), texts.PortInvalidText);
    }
}

}  // namespace
