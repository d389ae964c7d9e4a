/*
 * Turns what the user typed into what the server is started with: a usable port text, the address
 * to open, and the program with its arguments and environment. Nothing is started here. The port
 * stays text throughout, so ServerUrl compares characters, and "080" keeps its port in the
 * address.
 */
#include "server_launch.h"

#include <QRegularExpression>

#include <limits>

namespace {

const QString passwordVariable = QStringLiteral("VELMORA_PASSWORD");

}  // namespace

std::optional<QString> UsablePortText(const QString& text)
{
    // Checked before the conversion, which by itself would accept blanks around the number.
    static const QRegularExpression signedDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!signedDecimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool converted = false;
    const qlonglong number = text.toLongLong(&converted);
    // The 32-bit range is tested before the rule for numbers below 1: "-5" becomes "80", but
    // "-3000000000" is refused.
    if (!converted || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    if (number < 1) {
        return QStringLiteral("80");
    }
    if (number > 65535) {
        return std::nullopt;
    }
    return text;
}

QString ServerUrl(const QString& localAddress, const QString& portText)
{
    if (portText == QLatin1String("80")) {
        return "http://" + localAddress;
    }
    return "http://" + localAddress + ':' + portText;
}

ServerLaunch MakeServerLaunch(const QString& program, const QString& path, const QString& port,
                              const QString& user, const QString& password, QProcessEnvironment environment)
{
    ServerLaunch launch{program, {"path=" + path, "port=" + port}, std::move(environment)};
    launch.environment.remove(passwordVariable);
    if (!password.isEmpty()) {
        launch.arguments.append("user=" + user);
        launch.environment.insert(passwordVariable, password);
    }
    return launch;
}
