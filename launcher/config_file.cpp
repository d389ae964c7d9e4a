#include "config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString generalSection = QStringLiteral("general");
const QString pathKey = QStringLiteral("Path");
const QString portKey = QStringLiteral("Port");

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<QString> SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    const qsizetype close = trimmed.indexOf(']');
    if (!trimmed.startsWith('[') || close < 0) {
        return std::nullopt;
    }
    return trimmed.mid(1, close - 1).trimmed();
}

bool IsComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<QString> KeyName(const QString& line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0 || IsComment(line)) {
        return std::nullopt;
    }
    return line.left(equals).trimmed();
}

bool ReadFile(const QString& path, QByteArray* content, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        content->clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return false;
    }
    *content = file.readAll();
    return true;
}

}  // namespace

IniText IniText::FromBytes(const QByteArray& bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    }
    IniText ini;
    ini.lines_ = QString::fromUtf8(text).split('\n');
    if (ini.lines_.back().isEmpty()) {
        ini.lines_.removeLast();  // the end of the last line, not a line of its own
    }
    for (QString& line : ini.lines_) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return ini;
}

QByteArray IniText::ToBytes() const
{
    QByteArray bytes;
    for (const QString& line : lines_) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

int IniText::FindSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const std::optional<QString> name = SectionName(lines_[i]);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return -1;
}

int IniText::SectionEnd(int header) const
{
    int end = header + 1;
    while (end < lines_.size() && !SectionName(lines_[end])) {
        ++end;
    }
    return end;
}

std::optional<QString> IniText::Value(const QString& section, const QString& key) const
{
    const int header = FindSection(section);
    if (header < 0) {
        return std::nullopt;
    }
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const std::optional<QString> name = KeyName(lines_[i]);
        if (name && SameName(*name, key)) {
            return lines_[i].mid(lines_[i].indexOf('=') + 1).trimmed();
        }
    }
    return std::nullopt;
}

void IniText::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + '=' + value;
    int header = FindSection(section);
    if (header < 0) {
        if (!lines_.isEmpty() && !lines_.back().trimmed().isEmpty()) {
            lines_.append(QString());
        }
        lines_.append('[' + section + ']');
        lines_.append(line);
        return;
    }
    const int end = SectionEnd(header);
    int lastFilled = header;
    for (int i = header + 1; i < end; ++i) {
        const std::optional<QString> name = KeyName(lines_[i]);
        if (name && SameName(*name, key)) {
            lines_[i] = line;
            return;
        }
        if (!lines_[i].trimmed().isEmpty()) {
            lastFilled = i;
        }
    }
    // After the section's last filled line, so that blank lines before the next section stay.
    lines_.insert(lastFilled + 1, line);
}

LauncherSettings ReadLauncherSettings(const QString& file)
{
    LauncherSettings settings;
    QByteArray content;
    QString error;
    if (!ReadFile(file, &content, &error)) {
        return settings;
    }
    const IniText ini = IniText::FromBytes(content);
    settings.path = ini.Value(generalSection, pathKey).value_or(settings.path);
    settings.port = ini.Value(generalSection, portKey).value_or(settings.port);
    return settings;
}

bool WriteLauncherSettings(const QString& file, const LauncherSettings& settings, QString* error)
{
    // A line break would end the value and start a line of its own.
    for (const QString* value : {&settings.path, &settings.port}) {
        if (value->contains('\n') || value->contains('\r')) {
            *error = file + ": a line break cannot be stored in \"" + *value + "\"";
            return false;
        }
    }
    // Read again now, so that what others changed in the file since the start is kept.
    QByteArray content;
    if (!ReadFile(file, &content, error)) {
        return false;
    }
    IniText ini = IniText::FromBytes(content);
    ini.SetValue(generalSection, pathKey, settings.path);
    ini.SetValue(generalSection, portKey, settings.port);

    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = file + ": the folder " + folder + " cannot be created";
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ini.ToBytes()) < 0 || !out.commit()) {
        *error = file + ": " + out.errorString();
        return false;
    }
    return true;
}
