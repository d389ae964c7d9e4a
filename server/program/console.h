#pragma once

#include "platform/console.h"
#include "platform/stop_flag.h"
#include "site/activity_log.h"
#include "site/settings.h"
#include "text/interface_texts.h"

#include <string>
#include <thread>
#include <vector>

// The address to open: "http://" + localAddress, then ":" + port unless the port is 80.
std::string ServerAddress(const ServerSettings& settings, const std::string& localAddress);

// The ten lines of the console banner: title, the publisher's web address, the published
// folder, the log file and the address to open.
std::vector<std::string> BannerLines(const InterfaceTexts& texts, const ServerSettings& settings,
                                     const std::string& logFilePath, const std::string& localAddress,
                                     const std::string& webHost);

// Prints the banner once, then flushes the activity log once a second until stopped; on stop
// it flushes a last time so that the queued lines reach the file.
class LogFlushThread {
public:
    LogFlushThread(std::vector<std::string> banner, ActivityLog& log);
    ~LogFlushThread();
    LogFlushThread(const LogFlushThread&) = delete;
    LogFlushThread& operator=(const LogFlushThread&) = delete;

    void Stop();  // sets the flag and waits for the last flush

private:
    void Execute();

    std::vector<std::string> banner_;
    ActivityLog& log_;
    StopFlag stop_;
    std::thread thread_;
};

// Reads keys: Enter runs the update check once per run, Q prints address as a QR code, Esc
// asks the server to stop.
class KeyCommandThread {
public:
    KeyCommandThread(const InterfaceTexts& texts, std::string updateUrl, std::string address);
    ~KeyCommandThread();
    KeyCommandThread(const KeyCommandThread&) = delete;
    KeyCommandThread& operator=(const KeyCommandThread&) = delete;

    void Stop();  // ends the thread, also in the middle of an update check

private:
    void Execute();

    const InterfaceTexts& texts_;
    std::string updateUrl_;
    std::string address_;
    KeyboardInput keyboard_;
    StopFlag stop_;
    bool updateChecked_ = false;
    std::thread thread_;
};
