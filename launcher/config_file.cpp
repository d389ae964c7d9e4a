#include "config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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

// A value is written in double quotes when it has blanks at either end or is in quotes
// itself: blanks around a value and one pair of quotes are not part of it when it is read.
QString QuotedIfNeeded(const QString& value)
{
    const bool inQuotes = value.size() >= 2 && value.startsWith('"') && value.endsWith('"');
    return inQuotes || value.trimmed() != value ? '"' + value + '"' : value;
}

QString Unquoted(const QString& text)
{
    const QString value = text.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
        return value.mid(1, value.size() - 2);
    }
    return value;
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

IniText::Line IniText::Line::FromBytes(const QByteArray& bytes)
{
    // A mark at the start of a line is text: only the file's own mark is skipped.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return {bytes, decoder.decode(bytes)};
}

IniText::Line IniText::Line::FromText(const QString& text)
{
    return {text.toUtf8(), text};
}

IniText IniText::FromBytes(const QByteArray& bytes)
{
    // Every mark, not just one: a mark left in front of the first line would hide it from the
    // reader, and be taken for the file's mark once the file is written back.
    QByteArrayView text(bytes);
    while (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    }
    QList<QByteArray> lines = text.toByteArray().split('\n');
    if (lines.back().isEmpty()) {
        lines.removeLast();  // the end of the last line, not a line of its own
    }
    IniText ini;
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        ini.lines_.append(Line::FromBytes(line));
    }
    return ini;
}

QByteArray IniText::ToBytes() const
{
    QByteArray bytes;
    for (const Line& line : lines_) {
        bytes += line.bytes;
        bytes += "\r\n";
    }
    return bytes;
}

int IniText::FindSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const std::optional<QString> name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return -1;
}

int IniText::SectionEnd(int header) const
{
    int end = header + 1;
    while (end < lines_.size() && !SectionName(lines_[end].text)) {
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
        const QString& line = lines_[i].text;
        const std::optional<QString> name = KeyName(line);
        if (name && SameName(*name, key)) {
            return Unquoted(line.mid(line.indexOf('=') + 1));
        }
    }
    return std::nullopt;
}

void IniText::SetValue(const QString& section, const QString& key, const QString& value)
{
    const Line line = Line::FromText(key + '=' + QuotedIfNeeded(value));
    int header = FindSection(section);
    if (header < 0) {
        if (!lines_.isEmpty() && !lines_.back().text.trimmed().isEmpty()) {
            lines_.append(Line());
        }
        lines_.append(Line::FromText('[' + section + ']'));
        lines_.append(line);
        return;
    }
    const int end = SectionEnd(header);
    int lastFilled = header;
    for (int i = header + 1; i < end; ++i) {
        const std::optional<QString> name = KeyName(lines_[i].text);
        if (name && SameName(*name, key)) {
            lines_[i] = line;
            return;
        }
        if (!lines_[i].text.trimmed().isEmpty()) {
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
