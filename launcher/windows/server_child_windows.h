#pragma once

// The one server process the Windows launcher runs: started hidden, its end watched by a thread
// of its own, stopped the way the server asks for (its named stop event) before any force.

#include "launcher/core/server_command_line.h"
#include "launcher/core/server_runner.h"
#include "launcher/windows/system_windows.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// How the server ended.
struct ServerEnd {
    unsigned long exitCode = 0;
    // Stop was asked before it ended.
    bool stopAsked = false;
    // It did not end within the grace time and was ended by force.
    bool forced = false;
};

class ServerChild {
public:
    // Runs on the watching thread, exactly once per started server: the window posts itself
    // a message from here and does nothing else.
    using EndReport = std::function<void(const ServerEnd&)>;

    // How long Stop waits for the clean end before it ends the server by force.
    static constexpr std::chrono::milliseconds kGraceTime{5000};

    // Starts launch.program with ServerCommandLine(launch), without a window, standard input,
    // output and error on NUL, in the launcher's environment with VELMORA_PASSWORD set to the
    // password when there is one and removed when there is none, in a job that ends it when the
    // launcher ends without stopping it (killed). Nothing and *error (naming
    // what failed) when it could not be started.
    static std::unique_ptr<ServerChild> Start(const ServerLaunch& launch, EndReport onEnd, std::string* error);

    // A server still running is stopped as by Stop, waiting here for its end: the launcher is
    // going away. The end is still reported.
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    unsigned long ProcessId() const { return processId_; }
    bool HasEnded() const { return ended_.load(); }
    // The exit code once it has ended.
    unsigned long ExitCode() const { return exitCode_.load(); }

    // Sets the server's stop event and returns at once; the watching thread ends the server by
    // force when it has not ended after `grace`. Asking again changes nothing.
    void Stop(std::chrono::milliseconds grace = kGraceTime);

private:
    ServerChild(OwnedHandle process, OwnedHandle job, unsigned long processId, EndReport onEnd);
    void Watch();

    OwnedHandle process_;
    OwnedHandle job_;  // closed after the server has ended, or by the system with the launcher
    OwnedHandle stopAsked_;
    const unsigned long processId_;
    EndReport onEnd_;
    std::atomic<long long> graceMs_{kGraceTime.count()};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> ended_{false};
    std::atomic<unsigned long> exitCode_{0};
    std::thread watcher_;
};

// The launcher's server runner: one ServerChild at a time. onEnd runs on the watching thread
// once per server, as ServerChild's does; the window's thread, told by it, calls ReleaseEnded
// before it reports the end to the controller.
class ServerChildRunner : public ServerRunner {
public:
    explicit ServerChildRunner(ServerChild::EndReport onEnd);

    bool Start(const ServerLaunch& launch) override;
    bool IsRunning() const override;
    void Stop() override;

    // Lets go of the server once it has ended, its watching thread included. False when there
    // is none that has ended: a report that arrives after its server was let go.
    bool ReleaseEnded();

private:
    ServerChild::EndReport onEnd_;
    std::unique_ptr<ServerChild> child_;  // the server started last, until it is released
};
