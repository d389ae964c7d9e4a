#pragma once

#include "launcher/core/server_runner.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <memory>

// The one server process the launcher runs, as a QProcess. Its end is noticed without blocking
// the window's thread, and reported there as exactly one of ended (not asked for), stopped
// (after Stop) or stopFailed.
class ServerProcess : public QObject, public ServerRunner {
    Q_OBJECT

public:
    explicit ServerProcess(QObject* parent = nullptr);
    // A server still running is ended, waiting for it here: the launcher is going away.
    ~ServerProcess() override;

    // Starts the server with standard input, output and error on the null device. False when
    // the program could not be started; it may still end at once (a port that is taken).
    bool Start(const ServerLaunch& launch) override;

    bool IsRunning() const override;
    qint64 ProcessId() const;
    // The exit code of the last server once it has ended; -1 when a signal ended it.
    int ExitCode() const;

    // Asks the server to end; after the grace time it is killed. Reports stopped() once the
    // process has ended, or stopFailed() when even the kill brought no end. Asking again
    // while a stop is under way changes nothing.
    void Stop() override;
    // How long Stop waits for a clean end, and then for the end after the kill.
    void SetGraceTime(std::chrono::milliseconds grace);

signals:
    // The server ended without Stop (it could not serve, it crashed, someone killed it).
    void ended();
    // The server asked to stop has ended.
    void stopped();
    // The server asked to stop did not end.
    void stopFailed();

private:
    void OnFinished();
    void OnGraceOver();

    std::unique_ptr<QProcess> process_;
    QTimer graceTimer_;
    bool stopAsked_ = false;
    bool killSent_ = false;
};
