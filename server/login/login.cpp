#include "login/login.h"

#include "common/ascii_case.h"
#include "http/error_answers.h"
#include "login/access_gate.h"
#include "login/credentials.h"
#include "login/failed_login.h"
#include "login/login_throttle.h"
#include "login/session_cookie.h"
#include "login/session_store.h"
#include "pages/login_page.h"
#include "platform/console.h"
#include "site/activity_log.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

namespace {

// Longer than any user name or password anyone types; a longer value is marked as too long
// and never matches, so a huge field costs no memory.
constexpr std::size_t kMaxFieldLength = 4096;

Answer Page(std::string body)
{
    Answer answer;
    answer.body = std::move(body);
    return answer;
}

// One field of the form as it arrives.
struct FormField {
    bool seen = false;
    bool tooLong = false;
    std::string value;

    void Append(std::string_view data)
    {
        const std::size_t room = kMaxFieldLength - value.size();
        tooLong = tooLong || data.size() > room;
        value.append(data.substr(0, room));
    }
};

// Reads the fields "user" and "Password" (names without regard to case, the first field of
// a name wins) from a url-encoded or multipart body, and answers once the body is over.
class LoginForm final : public FormReceiver {
public:
    LoginForm(const ServerContext& context, std::string clientAddress)
        : context_(context), clientAddress_(std::move(clientAddress))
    {
    }

    void BeginFile(std::string_view) override
    {
        current_ = nullptr;
        hasFiles_ = true;
    }
    void FileData(std::string_view) override {}
    void BeginField(std::string_view name) override { current_ = FirstFieldNamed(name); }
    void FieldData(std::string_view data) override
    {
        if (current_ != nullptr) {
            current_->Append(data);
        }
    }

    Answer End(bool complete) override
    {
        // An upload whose session ended, sent on here by the browser, is no login attempt.
        if (hasFiles_ && !password_.seen) {
            return Page(LoginPage(context_.texts, false));
        }
        const ServerSettings& settings = context_.settings;
        const bool right = complete && !user_.tooLong && !password_.tooLong
            && CredentialsMatch(user_.value, password_.value, settings.loginUser, settings.loginPassword);
        return right ? Succeeded() : Failed();
    }

private:
    FormField* FirstFieldNamed(std::string_view name)
    {
        FormField* field = nullptr;
        if (EqualsIgnoringAsciiCase(name, "user")) {
            field = &user_;
        } else if (EqualsIgnoringAsciiCase(name, "Password")) {
            field = &password_;
        }
        if (field == nullptr || field->seen) {
            return nullptr;
        }
        field->seen = true;
        return field;
    }

    Answer Succeeded()
    {
        const std::string id = context_.sessions.Start();
        context_.throttle.Forget(clientAddress_);
        context_.log.LogEvent(LogLevel::Info, clientAddress_, context_.texts.LoginSuccessText);
        Answer answer = Page(HomeRedirectPage());
        answer.headers.emplace_back("Set-Cookie", SessionCookieHeader(id));
        return answer;
    }

    // Only a post that carries a password counts as a guess.
    Answer Failed()
    {
        RecordFailedLogin(context_, clientAddress_, user_.value, password_.seen);
        return Page(LoginPage(context_.texts, true));
    }

    const ServerContext& context_;
    const std::string clientAddress_;
    FormField user_;
    FormField password_;
    FormField* current_ = nullptr;
    bool hasFiles_ = false;
};

}  // namespace

Reply ServeLogin(const ServerContext& context, const Request& request)
{
    if (!context.settings.LoginEnabled() || PresentsLiveSession(context.sessions, request)) {
        return Page(HomeRedirectPage());
    }
    if (request.method != "POST") {
        return Page(LoginPage(context.texts, false));
    }
    if (std::optional<Answer> refused = RefuseOtherSiteForm(context, request)) {
        return std::move(*refused);
    }
    if (const std::int64_t wait = context.throttle.SecondsToWait(request.clientAddress); wait > 0) {
        return TooManyLoginsAnswer(wait);
    }
    return Reply(std::make_unique<LoginForm>(context, request.clientAddress));
}
