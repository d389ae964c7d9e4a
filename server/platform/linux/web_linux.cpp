// Small texts fetched with libcurl.
#include "platform/web.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct Transfer {
    const StopFlag& stop;
    std::string body;
    bool tooLarge = false;
};

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > kFetchMaxBodyBytes) {
        transfer.tooLarge = true;
        return 0;  // makes libcurl end the transfer with an error
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int AbortWhenStopped(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(context)->stop.IsSet() ? 1 : 0;
}

void SetOptions(CURL* handle, const std::string& url, const std::string& userAgent, Transfer& transfer,
                char* errorBuffer)
{
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // Signals belong to the server's own stop handling, and this runs beside other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kFetchConnectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(kFetchTotalTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(kFetchMaxRedirects));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup still running when the fetch is stopped is left behind instead of waited for.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif
}

std::string FailureText(CURLcode code, const Transfer& transfer, const char* errorBuffer)
{
    if (transfer.tooLarge) {
        return "Error: answer larger than " + std::to_string(kFetchMaxBodyBytes) + " bytes";
    }
    const std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return "Error: " + detail;
}

// The client library is set up at the first fetch only: most runs never fetch, and its set-up
// costs memory. Only the key thread fetches, so nothing else uses the library meanwhile.
void InitHttpClientOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string FetchSmallText(const std::string& url, const std::string& userAgent, const StopFlag& stop)
{
    InitHttpClientOnce();
    const CurlEasy handle(curl_easy_init());
    if (!handle) {
        return "Error: cannot start the HTTP client";
    }
    Transfer transfer{stop, {}, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    SetOptions(handle.get(), url, userAgent, transfer, errorBuffer);
    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK) {
        return FailureText(code, transfer, errorBuffer);
    }
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        return "Error: HTTP status " + std::to_string(status);
    }
    return transfer.body;
}
