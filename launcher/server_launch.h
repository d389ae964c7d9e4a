#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The port text the server is started with: "80" in place of a number below 1, the text as
// typed for 1 to 65535 ("080" stays "080"); nothing when it is no such number (empty, not
// decimal digits with an optional sign, or above 65535).
std::optional<QString> UsablePortText(const QString& text);

// The address to open: the port is left out exactly when its text is "80".
QString ServerUrl(const QString& localAddress, const QString& portText);

// How the server program is started: each value is its own argument, so a folder with blanks
// arrives whole, and the password travels in the environment, where other local users cannot
// read it as they can read a command line.
struct ServerLaunch {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// user= is passed and the password set only when a password is given; otherwise the
// environment carries no password either, not even one the launcher inherited.
ServerLaunch MakeServerLaunch(const QString& program, const QString& path, const QString& port,
                              const QString& user, const QString& password,
                              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
