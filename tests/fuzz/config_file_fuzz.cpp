// config.ini: any file is read without harm; Path and Port written into any file read back as
// written, writing them twice changes nothing more, and every other line stays as it was.
//
// Input: the folder on the first line, the port text on the second (both read as UTF-8, CR
// left out, as the writer takes them), then the bytes of the file that is there already.
#include "launcher/core/config_file.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using velmora::fuzz::Require;

const QString kSection = QStringLiteral("general");
const QString kPathKey = QStringLiteral("Path");
const QString kPortKey = QStringLiteral("Port");

QString ValueFrom(std::string_view line)
{
    QString value = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    value.remove('\r');
    return value;
}

// The lines of a file as bytes: split at LF, one CR before it dropped, UTF-8 byte-order
// marks at the start dropped, no line after a final line end.
QList<QByteArray> LinesOf(QByteArray bytes)
{
    while (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return lines;
}

// Whether a line could be a "Path" or "Port" line that the writer replaces or adds: a key line
// of one of those names, as any reader of INI files would take it.
bool MayBeReplaced(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith(';') || trimmed.startsWith('#') || !line.contains('=')) {
        return false;
    }
    const QString key = QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
    return key.compare(kPathKey, Qt::CaseInsensitive) == 0 || key.compare(kPortKey, Qt::CaseInsensitive) == 0;
}

// The file after writing holds every line it held before, in order: only lines that may be
// the two values are replaced, and only the two values, a section header and a blank line
// are added.
void CheckOtherLinesKept(const QByteArray& before, const QByteArray& after)
{
    const QList<QByteArray> old = LinesOf(before);
    const QList<QByteArray> now = LinesOf(after);
    const auto added = [&](const QByteArray& line) {
        return MayBeReplaced(line) || line == "[general]" || line.isEmpty();
    };
    qsizetype i = 0;
    qsizetype j = 0;
    int replaced = 0;
    while (i < old.size() && j < now.size()) {
        if (old[i] == now[j]) {
            ++i;
            ++j;
        } else if (MayBeReplaced(old[i]) && MayBeReplaced(now[j])) {
            ++replaced;
            ++i;
            ++j;
        } else {
            Require(added(now[j]), "a line of the file is kept, or is one the writer adds");
            ++j;
        }
    }
    Require(i == old.size(), "every line of the file is still there");
    for (; j < now.size(); ++j) {
        Require(added(now[j]), "only the values and their section are added at the end");
    }
    Require(replaced <= 2, "at most the two values are replaced");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
    const QString path = ValueFrom(input.substr(0, first));
    const QString port = first == std::string_view::npos ? QString() : ValueFrom(input.substr(first + 1, second - first - 1));
    const std::string_view rest = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
    const QByteArray before(rest.data(), static_cast<qsizetype>(rest.size()));

    const std::string section = kSection.toStdString();
    const std::string pathKey = kPathKey.toStdString();
    const std::string portKey = kPortKey.toStdString();
    const std::string pathText = path.toStdString();
    const std::string portText = port.toStdString();

    // Whatever the file holds, it can be read.
    const IniText read = IniText::FromBytes(rest);
    (void)read.Value(section, pathKey);
    (void)read.Value(section, portKey);

    IniText ini = IniText::FromBytes(rest);
    ini.SetValue(section, pathKey, pathText);
    ini.SetValue(section, portKey, portText);
    const std::string afterBytes = ini.ToBytes();
    const QByteArray after(afterBytes.data(), static_cast<qsizetype>(afterBytes.size()));

    const IniText back = IniText::FromBytes(afterBytes);
    Require(back.Value(section, pathKey) == pathText, "the folder reads back as written");
    Require(back.Value(section, portKey) == portText, "the port reads back as written");

    IniText again = IniText::FromBytes(afterBytes);
    again.SetValue(section, pathKey, pathText);
    again.SetValue(section, portKey, portText);
    Require(again.ToBytes() == afterBytes, "writing the same values again changes nothing");

    CheckOtherLinesKept(before, after);
    return 0;
}
