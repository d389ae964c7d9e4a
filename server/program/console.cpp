#include "program/console.h"

#include "common/web_address.h"
#include "platform/process.h"
#include "program/console_qr_code.h"
#include "program/update_check.h"
#include "text/escape.h"

#include <chrono>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kFlushInterval{1000};
// How often the flushing thread looks at the queue between two flushes: under heavy load the
// queued lines are written early, before they take megabytes of memory.
constexpr std::chrono::milliseconds kBacklogCheckInterval{100};

const std::string kRuleLine(41, '*');

std::string AddressLine(const InterfaceTexts& texts, const ServerSettings& settings,
                        const std::string& localAddress)
{
    return "- " + texts.AddressText + ":  " + ServerAddress(settings, localAddress);
}

// The code's lines go out in one write, so that no log line lands between them.
void PrintQrCode(const std::string& address)
{
    std::string block;
    for (const std::string& line : ConsoleQrCodeLines(address)) {
        if (!block.empty()) {
            block += '\n';
        }
        block += line;
    }
    if (!block.empty()) {
        ConsoleLine(block);
    }
}

}  // namespace

std::string ServerAddress(const ServerSettings& settings, const std::string& localAddress)
{
    return WebAddress(localAddress, std::to_string(settings.ListenPort()));
}

std::vector<std::string> BannerLines(const InterfaceTexts& texts, const ServerSettings& settings,
                                     const std::string& logFilePath, const std::string& localAddress,
                                     const std::string& webHost)
{
    return {
        kRuleLine,
        std::string(7, ' ') + texts.TitleText,
        std::string(9, ' ') + webHost,
        "",
        kRuleLine,
        "",
        "- " + texts.RootText + ":    " + EscapeForLog(settings.serveFolder),
        "- " + texts.LogFileText + ":  " + EscapeForLog(logFilePath),
        AddressLine(texts, settings, localAddress),
        "",
    };
}

LogFlushThread::LogFlushThread(std::vector<std::string> banner, ActivityLog& log)
    : banner_(std::move(banner)), log_(log), thread_([this] { Execute(); })
{
}

LogFlushThread::~LogFlushThread()
{
    Stop();
}

void LogFlushThread::Stop()
{
    stop_.Set();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LogFlushThread::Execute()
{
    for (const std::string& line : banner_) {
        ConsoleLine(line);
    }
    auto lastFlush = std::chrono::steady_clock::now();
    while (!stop_.WaitFor(kBacklogCheckInterval)) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFlush >= kFlushInterval || log_.HasBacklog()) {
            log_.Flush();
            lastFlush = now;
        }
    }
    // Lines queued since the last tick, "Program Start" of a short run included, reach the file.
    log_.Flush();
}

KeyCommandThread::KeyCommandThread(const InterfaceTexts& texts, std::string updateUrl, std::string address)
    : texts_(texts),
      updateUrl_(std::move(updateUrl)),
      address_(std::move(address)),
      thread_([this] { Execute(); })
{
}

KeyCommandThread::~KeyCommandThread()
{
    Stop();
}

void KeyCommandThread::Stop()
{
    stop_.Set();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void KeyCommandThread::Execute()
{
    for (;;) {
        switch (keyboard_.Read(stop_)) {
        case Key::Enter:
            if (!updateChecked_) {
                updateChecked_ = true;
                RunUpdateCheck(texts_, updateUrl_, stop_);
            }
            break;
        case Key::Q:
            PrintQrCode(address_);
            break;
        case Key::Escape:
            RequestStop();
            return;
        case Key::EndOfInput:
            // Started without a console (by the launcher, or with input from a file): the
            // server goes on serving until it is stopped from outside.
            return;
        case Key::Stopped:
            return;
        case Key::Other:
            break;
        }
    }
}
