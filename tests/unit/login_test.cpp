/*
 * Covers the login from three sides: comparing credentials, building the page and shutting out an
 * address after repeated failures. The throttle tests run on a clock held in the fixture, so
 * minutes pass by changing now_ and nothing sleeps.
 */
#include "login/credentials.h"
#include "login/login_throttle.h"
#include "pages/login_page.h"
#include "text/interface_texts.h"

#include "pages.h"

#include <gtest/gtest.h>

namespace {

using namespace velmora::test;
using namespace std::chrono_literals;

TEST(Credentials, OnlyTheExactBytesMatch)
{
    struct Case {
        std::string user, password;
        bool matches;
    };
    // Lengths count as well as bytes: the last row has the right password plus a NUL, which a
    // comparison of C strings would accept.
    const std::vector<Case> cases = {
        {"anna", "Secret 1", true},
        {"anna", "secret 1", false},   // letter case
        {"Anna", "Secret 1", false},
        {"anna", "Secret 1 ", false},  // a trailing blank
        {"anna ", "Secret 1", false},
        {"anna", "Secret", false},     // a prefix
        {"anna", "Secret 12", false},  // longer
        {"anna", "", false},
        {"", "Secret 1", false},
        {"anna", "S", false},
        {"anna", std::string("Secret 1\0", 9), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CredentialsMatch(c.user, c.password, "anna", "Secret 1"), c.matches)
            << "[" << c.user << "] [" << c.password << "]";
    }
    EXPECT_TRUE(EqualInConstantTime("", ""));
    EXPECT_FALSE(EqualInConstantTime("x", ""));
    EXPECT_FALSE(EqualInConstantTime("", "x"));
}

TEST(LoginPage, IsTheFormThenTheClosingWithTheErrorLineBetweenOnFailure)
{
    for (const bool chinese : {false, true}) {
        const InterfaceTexts texts = LoadInterfaceTexts(chinese);
        const std::string form = Golden(chinese ? "login_form_zh.html" : "login_form_en.html");
        // The golden file stops inside an open div, so the error line can go in before the closing
        // tags.
        EXPECT_EQ(LoginPage(texts, false), form + "</div>\r\n</body>\r\n</html>\r\n") << chinese;
        EXPECT_EQ(LoginPage(texts, true), form + "<p class=\"error-message\">" + texts.WrongCredentialsRetryText
                                              + "</p></div>\r\n</body>\r\n</html>\r\n")
            << chinese;
    }
    EXPECT_EQ(HomeRedirectPage(), "<head><meta http-equiv=\"Refresh\" content=\"0; URL=/\" /></head>\r\n");
}

class LoginThrottleTest : public ::testing::Test {
protected:
    LoginThrottle::TimePoint now_ = std::chrono::system_clock::from_time_t(1'800'000'000);
    // The lambda reads now_ at each call, so a change to now_ takes effect at once.
    LoginThrottle throttle_{[this] { return now_; }};

    // Fails count times, a second apart; returns what the last failure said.
    std::optional<LoginThrottle::TimePoint> Fail(const std::string& address, int count)
    {
        std::optional<LoginThrottle::TimePoint> until;
        for (int i = 0; i < count; ++i) {
            until = throttle_.CountFailure(address);
            now_ += 1s;
        }
        return until;
    }
};

TEST_F(LoginThrottleTest, TwentyFailuresWithinTenMinutesShutTheAddressOutUntilItsWindowHasPassed)
{
    const auto windowStart = now_;
    EXPECT_FALSE(Fail("192.168.1.20", 19));
    EXPECT_EQ(throttle_.SecondsToWait("192.168.1.20"), 0);
    const auto until = Fail("192.168.1.20", 1);
    ASSERT_TRUE(until);
    EXPECT_EQ(*until, windowStart + 10min);
    // The failures fell on seconds 0 to 19 and the clock stands at 20, which leaves 580 of the
    // 600. Half a second later 579.5 are left, reported as 580.
    EXPECT_EQ(throttle_.SecondsToWait("192.168.1.20"), 600 - 20);
    now_ += 500ms;
    EXPECT_EQ(throttle_.SecondsToWait("192.168.1.20"), 600 - 20);  // rounded up
    EXPECT_FALSE(Fail("192.168.1.20", 5));  // said once only
    EXPECT_EQ(throttle_.SecondsToWait("192.168.1.21"), 0);
    // The five failures during the lockout did not lengthen it: it ends exactly ten minutes after
    // the first failure.
    now_ = windowStart + 10min;
    EXPECT_EQ(throttle_.SecondsToWait("192.168.1.20"), 0);
    EXPECT_FALSE(Fail("192.168.1.20", 19));  // a new window counts from one
}

TEST_F(LoginThrottleTest, FailuresSpreadOverMoreThanTenMinutesAndASuccessDoNotShutOut)
{
    EXPECT_FALSE(Fail("10.0.0.1", 10));
    now_ += 10min;
    // Had the first ten still counted, the tenth failure here would be the twentieth and shut the
    // address out.
    EXPECT_FALSE(Fail("10.0.0.1", 19));
    throttle_.Forget("10.0.0.1");
    EXPECT_FALSE(Fail("10.0.0.1", 19));
    EXPECT_EQ(throttle_.SecondsToWait("10.0.0.1"), 0);
}

TEST_F(LoginThrottleTest, TheTableIsBoundedAndKeepsTheAddressesThatAreShutOut)
{
    Fail("10.0.0.1", 20);
    Fail("10.0.0.2", 3);
    // The clock stands still in this loop, so no window runs out and entries go for lack of room
    // alone.
    for (std::size_t i = 0; i < LoginThrottle::kMaxAddresses + 10; ++i) {
        throttle_.CountFailure("fd00::" + std::to_string(i));
    }
    EXPECT_GT(throttle_.SecondsToWait("10.0.0.1"), 0);
    // The oldest window of an address not shut out went first.
    EXPECT_FALSE(Fail("10.0.0.2", 17));
}

}  // namespace
