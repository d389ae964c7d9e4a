/*
 * Runs the server in a fresh QProcess per Start and turns its end into a signal. Stop records that
 * the end was asked for, sends the request and starts the grace timer; OnFinished stops the timer
 * and picks stopped or ended from that record. If the timer runs out first, OnGraceOver kills the
 * process and waits one more period before it reports failure.
 */
#include "launcher/qt/server_process.h"

#include "launcher/qt/platform.h"

#include <QProcessEnvironment>

namespace {

// The launcher's own environment, with the password set for the server alone; without one,
// not even a password the launcher inherited reaches the server.
QProcessEnvironment ServerEnvironment(const ServerLaunch& launch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(kPasswordVariable);
    if (launch.password) {
        environment.insert(kPasswordVariable, QString::fromStdString(*launch.password));
    }
    return environment;
}

QStringList Arguments(const ServerLaunch& launch)
{
    QStringList arguments;
    for (const std::string& argument : launch.arguments) {
        arguments.append(QString::fromStdString(argument));
    }
    return arguments;
}

}  // namespace

ServerProcess::ServerProcess(QObject* parent) : QObject(parent)
{
    graceTimer_.setSingleShot(true);
    graceTimer_.setInterval(std::chrono::seconds(5));
    connect(&graceTimer_, &QTimer::timeout, this, &ServerProcess::OnGraceOver);
}

ServerProcess::~ServerProcess()
{
    if (!IsRunning()) {
        return;
    }
    // Cut off first: waitForFinished can emit finished, and OnFinished would then send signals
    // from an object being destroyed.
    process_->disconnect(this);
    AskProcessToEnd(*process_);
    // Each of the two waits lasts at most the grace time, so with the default of 5 seconds closing
    // takes up to about 10.
    if (!process_->waitForFinished(graceTimer_.interval())) {
        ForceProcessEnd(*process_);
        process_->waitForFinished(graceTimer_.interval());
    }
}

bool ServerProcess::Start(const ServerLaunch& launch)
{
    if (process_) {
        process_->disconnect(this);  // a process that has ended; its last report is stale
    }
    process_ = std::make_unique<QProcess>();
    // Both flags belong to one run; a stopAsked_ left over from the last server would make Stop do
    // nothing and a crash look like a stop.
    stopAsked_ = false;
    killSent_ = false;
    process_->setProgram(QString::fromStdString(launch.program));
    process_->setArguments(Arguments(launch));
    process_->setProcessEnvironment(ServerEnvironment(launch));
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    TieChildToLauncher(*process_);
    connect(process_.get(), &QProcess::finished, this, &ServerProcess::OnFinished);
    process_->start();
    // Only tells whether the program could be executed; it does not wait for the server.
    if (!process_->waitForStarted()) {
        // The false result is the whole report of a failed start; no signal follows it.
        process_->disconnect(this);
        return false;
    }
    return true;
}

bool ServerProcess::IsRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 ServerProcess::ProcessId() const
{
    return process_ ? process_->processId() : 0;
}

int ServerProcess::ExitCode() const
{
    // Also -1 before the first Start, when there is no process to ask.
    if (!process_ || process_->exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_->exitCode();
}

void ServerProcess::Stop()
{
    // A repeated Stop returns here, so it cannot restart the timer and put off the kill.
    if (!IsRunning() || stopAsked_) {
        return;
    }
    stopAsked_ = true;
    AskProcessToEnd(*process_);
    graceTimer_.start();
}

void ServerProcess::SetGraceTime(std::chrono::milliseconds grace)
{
    graceTimer_.setInterval(grace);
}

void ServerProcess::OnGraceOver()
{
    // The same timer serves both periods: with 5 seconds, the request goes out at 0, the kill at
    // 5, and stopFailed is emitted at 10 if the process is still there.
    if (!killSent_) {
        killSent_ = true;
        ForceProcessEnd(*process_);
        graceTimer_.start();
        return;
    }
    emit stopFailed();
}

void ServerProcess::OnFinished()
{
    graceTimer_.stop();
    if (stopAsked_) {
        emit stopped();
    } else {
        emit ended();
    }
}
