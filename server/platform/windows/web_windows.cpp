// Small texts fetched with WinHTTP.
#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"
#include "platform/web.h"

#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

// How soon a stop is seen while the fetch waits for the network.
constexpr std::chrono::milliseconds kWatchInterval{50};

struct InternetCloser {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// WinHTTP's errors have their texts in its own module, the rest in the system's.
std::string WinHttpMessage(DWORD code)
{
    const std::string number = "error " + std::to_string(code);
    const std::optional<std::string> text = SystemText(code, ::GetModuleHandleW(L"winhttp.dll"));
    return text ? *text + " (" + number + ")" : number;
}

// Reads the system's error first, before anything else can change it.
std::string Failure(const char* operation)
{
    const DWORD code = ::GetLastError();
    return std::string("Error: ") + operation + ": " + WinHttpMessage(code);
}

struct Address {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring target;  // path and query
};

bool CrackAddress(const std::wstring& url, Address& address)
{
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) == 0) {
        return false;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        ::SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return false;
    }
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.target.empty()) {
        address.target = L"/";
    }
    return true;
}

void SetLimits(HINTERNET session)
{
    const int connect = static_cast<int>(kFetchConnectTimeout.count());
    const int total = static_cast<int>(kFetchTotalTimeout.count());
    ::WinHttpSetTimeouts(session, connect, connect, total, total);
}

void LimitRedirects(HINTERNET request)
{
    DWORD redirects = kFetchMaxRedirects;
    ::WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects));
}

DWORD StatusOf(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof(status);
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// The body, or "Error: ..." in error.
std::string ReadBody(HINTERNET request, std::string& error)
{
    std::string body;
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        if (::WinHttpReadData(request, buffer, sizeof(buffer), &read) == 0) {
            error = Failure("read the answer");
            return {};
        }
        if (read == 0) {
            return body;
        }
        if (body.size() + read > kFetchMaxBodyBytes) {
            error = "Error: answer larger than " + std::to_string(kFetchMaxBodyBytes) + " bytes";
            return {};
        }
        body.append(buffer, read);
    }
}

std::string FetchFrom(HINTERNET connection, const Address& address)
{
    const Internet request(::WinHttpOpenRequest(connection, L"GET", address.target.c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                address.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        return Failure("open the request");
    }
    LimitRedirects(request.get());
    if (::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) == 0) {
        return Failure("send the request");
    }
    if (::WinHttpReceiveResponse(request.get(), nullptr) == 0) {
        return Failure("receive the answer");
    }
    const DWORD status = StatusOf(request.get());
    if (status != 200) {
        return "Error: HTTP status " + std::to_string(status);
    }
    std::string error;
    std::string body = ReadBody(request.get(), error);
    return error.empty() ? body : error;
}

std::string Fetch(const std::string& url, const std::string& userAgent)
{
    Address address;
    if (!CrackAddress(WideFromUtf8Lossy(url), address)) {
        return Failure("read the address");
    }
    const Internet session(::WinHttpOpen(WideFromUtf8Lossy(userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return Failure("start the HTTP client");
    }
    SetLimits(session.get());
    const Internet connection(::WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
    if (!connection) {
        return Failure("connect");
    }
    return FetchFrom(connection.get(), address);
}

// What the fetching thread hands back; shared, since the caller may leave before it ends.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string text;
};

}  // namespace

// The fetch runs on a thread of its own that the caller can leave behind: a synchronous call of
// WinHTTP cannot be ended from outside everywhere (wine keeps waiting for an answer even when
// the request is closed), and Esc must not wait for the network. A thread left behind ends
// with its own time limits, or with the process.
std::string FetchSmallText(const std::string& url, const std::string& userAgent, const StopFlag& stop)
{
    const auto outcome = std::make_shared<Outcome>();
    try {
        std::thread([outcome, url, userAgent] {
            std::string text = Fetch(url, userAgent);
            {
                std::lock_guard lock(outcome->mutex);
                outcome->text = std::move(text);
                outcome->finished = true;
            }
            outcome->done.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        return std::string("Error: cannot start the HTTP client: ") + error.what();
    }
    const auto deadline = std::chrono::steady_clock::now() + kFetchTotalTimeout;
    std::unique_lock lock(outcome->mutex);
    while (!outcome->finished) {
        if (stop.IsSet()) {
            return "Error: stopped";
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return "Error: no answer within " + std::to_string(kFetchTotalTimeout.count()) + " ms";
        }
        outcome->done.wait_for(lock, kWatchInterval);
    }
    return outcome->text;
}
