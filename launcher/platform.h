#pragma once

// What the launcher needs from the operating system that differs between systems: where its
// files live, who the user is, and how the server process is prepared and ended.

#include <QString>

class QProcess;

// Where config.ini is kept: beside the launcher when that folder is writable, else in the
// user's configuration folder.
QString ConfigFilePath();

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
