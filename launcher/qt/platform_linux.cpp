/*
 * Answers the launcher's questions about the user, the private folder and the server program, and
 * steers the server's life with Linux signals. TieChildToLauncher has to be called before the
 * process is started, since it installs code that runs in the forked child. The two ending
 * functions work on the pid that QProcess reports at that moment.
 */
#include "launcher/qt/platform.h"

#include "common/private_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

QString PrivateRuntimeFolder()
{
    std::string error;
    const std::string folder = PreparePrivateFolder(&error);
    if (folder.empty()) {
        qWarning("%s", error.c_str());
    }
    return QString::fromStdString(folder);
}

QString UserTag()
{
    return QString::number(::getuid());
}

QString FindServerProgram()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + "/velmoraconsole");
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable("velmoraconsole");
}

void TieChildToLauncher(QProcess& process)
{
    // Runs in the child between fork and exec: only async-signal-safe calls belong here.
    // A launcher that died before the request was made would never send the signal.
    const pid_t launcher = ::getpid();
    // The pid is captured by value in the launcher, so the child has the right one to compare
    // with.
    process.setChildProcessModifier([launcher] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != launcher) {
            ::_exit(1);
        }
    });
}

bool AskProcessToEnd(const QProcess& process)
{
    const qint64 pid = process.processId();
    // QProcess reports 0 when nothing runs, and kill with 0 would signal the launcher's own
    // process group.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool ForceProcessEnd(const QProcess& process)
{
    const qint64 pid = process.processId();
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}
