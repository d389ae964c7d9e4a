// The folder context-menu entries of the freedesktop file managers (KDE, GNOME Files, Nemo).

#include "launcher/qt/context_menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// Marks the GNOME Files script as ours, so that it is found again whatever verb names it.
const QString kScriptMark = QStringLiteral("# velmora-folder-menu-entry");

constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;

// $XDG_DATA_HOME, or ~/.local/share when it is unset or relative (a relative value is invalid).
QString DataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(configured)) {
        return configured;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString ServiceMenuPath() { return DataHome() + QStringLiteral("/kio/servicemenus/velmora.desktop"); }
QString NemoActionPath() { return DataHome() + QStringLiteral("/nemo/actions/velmora.nemo_action"); }
QString ScriptFolder() { return DataHome() + QStringLiteral("/nautilus/scripts"); }

// A string value of a desktop-entry key file: backslash and line breaks escaped, a leading blank
// kept as \s (readers strip blanks after "=").
QString KeyFileValue(const QString& text)
{
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            value += QStringLiteral("\\n");
        } else if (c == u'\r') {
            value += QStringLiteral("\\r");
        } else if (c == u'\t') {
            value += QStringLiteral("\\t");
        } else if (c == u' ' && i == 0) {
            value += QStringLiteral("\\s");
        } else {
            value += c;
        }
    }
    return value;
}

// One argument of an Exec line, quoted by the Desktop Entry rules: in double quotes, with ", `, $
// and \ escaped by a backslash and every "%" doubled so that no part of it reads as a field code.
// The result still needs KeyFileValue.
QString ExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    return quoted + u'"';
}

// A word for /bin/sh in single quotes, inside which nothing is special; a quote in it closes the
// quotes, adds an escaped quote and opens them again.
QString ShellWord(QString word)
{
    return u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString ServiceMenu(const QString& verb, const QString& launcherPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "MimeType=inode/directory;\n"
                          "Actions=velmora;\n"
                          "X-KDE-Priority=TopLevel\n"
                          "\n"
                          "[Desktop Action velmora]\n"
                          "Name=%1\n"
                          "Icon=velmora\n"
                          "Exec=%2\n")
        .arg(KeyFileValue(verb), KeyFileValue(ExecArgument(launcherPath) + QStringLiteral(" %f")));
}

// Nemo puts the path in place of %F in double quotes (Quote=double), escaped for them, and expands
// "%%" in Name and Exec to "%".
QString NemoAction(QString verb, const QString& launcherPath)
{
    return QStringLiteral("[Nemo Action]\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Icon-Name=velmora\n"
                          "Selection=s\n"
                          "Extensions=dir;\n"
                          "Quote=double\n")
        .arg(KeyFileValue(verb.replace(u'%', QStringLiteral("%%"))),
             KeyFileValue(ExecArgument(launcherPath) + QStringLiteral(" %F")));
}

// GNOME Files runs the script in the folder in view and names the chosen folder relative to it
// (a remote folder as a URI); with nothing chosen the folder in view is meant. The folder is only
// ever expanded inside double quotes, so no name can become shell code.
QString FilesScript(const QString& launcherPath)
{
    return QStringLiteral("#!/bin/sh\n") + kScriptMark +
           QStringLiteral(": publishes the chosen folder with Velmora.\n"
                          "folder=$1\n"
                          "case \"$folder\" in\n"
                          "    /* | *://*) ;;\n"
                          "    '') folder=$PWD ;;\n"
                          "    *) folder=\"${PWD%/}/$folder\" ;;\n"
                          "esac\n"
                          "exec ") +
           ShellWord(launcherPath) + QStringLiteral(" \"$folder\"\n");
}

// Replaces `path` whole through a temporary file in its folder; the permissions are set before
// the rename, so a file manager never sees the entry without them.
bool WriteWhole(const QString& path, const QString& content, QFileDevice::Permissions permissions,
                QStringList* failures)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        failures->append(QStringLiteral("Cannot create the folder %1").arg(folder));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 ||
        !file.setPermissions(permissions) || !file.commit()) {
        failures->append(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Removes `path`; a path where nothing is counts as removed.
void RemoveEntry(const QString& path, QStringList* failures)
{
    QFile file(path);
    if (file.remove()) {
        return;
    }
    const QFileInfo left(path);
    if (left.exists() || left.isSymLink()) {
        failures->append(QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString()));
    }
}

// Our GNOME Files scripts other than `keep` (a file name), found by their mark; links and the
// user's own scripts are left alone.
QStringList OurScripts(const QString& keep)
{
    QStringList found;
    const QDir folder(ScriptFolder());
    const QByteArray head = (QStringLiteral("#!/bin/sh\n") + kScriptMark).toUtf8();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || entry.fileName() == keep) {
            continue;
        }
        QFile script(entry.filePath());
        if (script.open(QIODevice::ReadOnly) && script.read(head.size()) == head) {
            found.append(entry.filePath());
        }
    }
    return found;
}

// The verb is the script's file name, so it has to be one.
bool IsFileName(const QString& verb)
{
    return !verb.isEmpty() && verb != u"." && verb != u".." && !verb.contains(u'/') &&
           !verb.contains(QChar(0));
}

bool Finish(const QStringList& failures, QString* error)
{
    if (error != nullptr) {
        *error = failures.join(u'\n');
    }
    return failures.isEmpty();
}

}  // namespace

bool WriteFolderMenuEntries(const QString& verb, const QString& launcherPath, QString* error)
{
    QStringList failures;
    if (!IsFileName(verb)) {
        failures.append(QStringLiteral("The menu text \"%1\" cannot name a file").arg(verb));
        return Finish(failures, error);
    }
    if (!QDir::isAbsolutePath(launcherPath)) {
        failures.append(QStringLiteral("The launcher path \"%1\" is not absolute").arg(launcherPath));
        return Finish(failures, error);
    }
    WriteWhole(ServiceMenuPath(), ServiceMenu(verb, launcherPath), kExecutable, &failures);
    if (WriteWhole(ScriptFolder() + u'/' + verb, FilesScript(launcherPath), kExecutable, &failures)) {
        for (const QString& stale : OurScripts(verb)) {
            RemoveEntry(stale, &failures);
        }
    }
    WriteWhole(NemoActionPath(), NemoAction(verb, launcherPath), kReadable, &failures);
    return Finish(failures, error);
}

bool RemoveFolderMenuEntries(QString* error)
{
    QStringList failures;
    RemoveEntry(ServiceMenuPath(), &failures);
    for (const QString& script : OurScripts(QString())) {
        RemoveEntry(script, &failures);
    }
    RemoveEntry(NemoActionPath(), &failures);
    return Finish(failures, error);
}
