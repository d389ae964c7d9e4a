#include "login/access_gate.h"

#include "http/error_answers.h"
#include "http/same_site.h"
#include "login/basic_credentials.h"
#include "login/credentials.h"
#include "login/failed_login.h"
#include "login/login_path.h"
#include "login/login_throttle.h"
#include "login/session_cookie.h"
#include "login/session_store.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kBrowserAgent = "Mozilla/";

// Every browser's User-Agent begins this way, on every kind of request it makes; the
// Sec-Fetch-* headers would not do, as browsers send them to https and local addresses only.
bool IsBrowser(const Request& request)
{
    const std::optional<std::string_view> agent = request.Header("User-Agent");
    return agent && agent->substr(0, kBrowserAgent.size()) == kBrowserAgent;
}

bool ComesFromOtherSite(const Request& request)
{
    const std::optional<std::string_view> origin = request.Header("Origin");
    return origin && NamesAnotherSite(*origin, request.Header("Host"));
}

// The Basic credentials of the request, unless another site's page sent them: a browser
// that once kept them must not lend them to other sites.
std::optional<BasicCredentials> CredentialsSent(const Request& request)
{
    const std::optional<std::string_view> authorization = request.Header("Authorization");
    if (!authorization || ComesFromOtherSite(request)) {
        return std::nullopt;
    }
    return ParseBasicAuthorization(*authorization);
}

// Names nothing from the request and leaves no log line.
Answer RedirectToLogin(const Request& request)
{
    Answer answer;
    answer.status = request.version == "HTTP/1.1" ? 307 : 302;
    answer.headers.emplace_back("Location", std::string(kLoginPath));
    return answer;
}

// The page's resumable uploads, sent by its script: a redirect would be followed to the login
// page and a 401 would make the browser prompt, so the script is told to have the user log in.
Answer LogInAgain(const ServerContext& context)
{
    return ReasonAnswer(403, context.texts.UploadLogInAgainReason);
}

Answer LoginRequired(const ServerContext& context)
{
    Answer answer = ReasonAnswer(401, context.texts.LoginRequiredText);
    answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Velmora\", charset=\"UTF-8\"");
    return answer;
}

}  // namespace

std::optional<Answer> StopAtGate(const ServerContext& context, const Request& request)
{
    if (!context.settings.LoginEnabled() || PresentsLiveSession(context.sessions, request)) {
        return std::nullopt;
    }
    if (const std::optional<BasicCredentials> sent = CredentialsSent(request)) {
        if (const std::int64_t wait = context.throttle.SecondsToWait(request.clientAddress); wait > 0) {
            return TooManyLoginsAnswer(wait);
        }
        const ServerSettings& settings = context.settings;
        if (CredentialsMatch(sent->user, sent->password, settings.loginUser, settings.loginPassword)) {
            context.throttle.Forget(request.clientAddress);
            return std::nullopt;
        }
        RecordFailedLogin(context, request.clientAddress, sent->user, true);
    }
    if (!IsBrowser(request)) {
        return LoginRequired(context);
    }
    return request.Header("Tus-Resumable") ? LogInAgain(context) : RedirectToLogin(request);
}

std::optional<Answer> RefuseOtherSiteForm(const ServerContext& context, const Request& request)
{
    const bool changes = request.method == "POST" || request.method == "PATCH" || request.method == "DELETE";
    if (!changes || !ComesFromOtherSite(request)) {
        return std::nullopt;
    }
    context.log.LogEvent(LogLevel::Warning, request.clientAddress, context.texts.OtherSiteFormText,
                         *request.Header("Origin"));
    return ReasonAnswer(403, context.texts.OtherSiteRefusedText);
}
