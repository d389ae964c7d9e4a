#pragma once

// What the Qt launcher needs from the operating system: who the user is, where its private
// files live, and how the server process is found, prepared and ended.

#include <QString>

class QProcess;

// The private per-user folder (ending in "/") for the single-instance lock and socket;
// empty when it cannot be used safely.
QString PrivateRuntimeFolder();

// A text that tells this user apart from the others on the computer.
QString UserTag();

// The server program: the one beside the launcher, else the one found on the search path;
// empty when there is none.
QString FindServerProgram();

// Makes the started server end with the launcher, even one that is killed.
void TieChildToLauncher(QProcess& process);

// Asks the process to end cleanly, so that it still writes what it holds (SIGTERM).
// False when the request could not be delivered.
bool AskProcessToEnd(const QProcess& process);

// Ends the process at once (SIGKILL). False when that could not be delivered.
bool ForceProcessEnd(const QProcess& process);
