#include "launcher_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace velmora::test {

void RecordingDesktop::ShowMessage(QWidget*, Icon icon, const QString& caption, const QString& text)
{
    messages.push_back({icon, caption, text});
    if (whileShown) {
        whileShown();
    }
}

bool RecordingDesktop::AskOkCancel(QWidget*, const QString& caption, const QString& text)
{
    messages.push_back({Icon::Warning, caption, text});
    if (whileShown) {
        whileShown();
    }
    return answerOk;
}

QString RecordingDesktop::PickFolder(QWidget*, const QString& title)
{
    pickerTitles.push_back(title);
    return folderToPick;
}

void RecordingDesktop::OpenUrl(const QUrl& url)
{
    openedUrls.push_back(url);
}

void PrepareTestEnvironment()
{
    static QTemporaryDir folder;
    for (const char* name : {"runtime", "config", "data"}) {
        QDir(folder.path()).mkdir(name);
    }
    QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", folder.filePath("runtime").toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8());
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
    qunsetenv("VELMORA_PASSWORD");
}

QString CopyServerProgram(const QString& folder)
{
    const QString copy = folder + "/velmoraconsole";
    if (!QFile::copy(VELMORA_SERVER_BINARY, copy)) {
        qFatal("cannot copy %s to %s", VELMORA_SERVER_BINARY, qPrintable(copy));
    }
    return copy;
}

LauncherFixture::LauncherFixture(bool chinese)
    : texts(LoadLauncherTexts(chinese)), controlTexts(LoadControlTexts(chinese))
{
    setup.configFile = folder_.filePath("config.ini");
    setup.serverProgram = CopyServerProgram(folder_.path());
    setup.launcherPath = folder_.filePath("velmora");
    setup.publisherText = "publisher.example.org";
    setup.publisherPage = QUrl("http://publisher.example.org/");
    setup.version = "0.1";
}

LauncherFixture::~LauncherFixture() = default;

void LauncherFixture::UseRecordingServer()
{
    setup.serverProgram = folder_.filePath("recording-server");
    WriteFileBytes(setup.serverProgram,
                   "#!/bin/sh\n"
                   "{ for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done\n"
                   "  printf 'VELMORA_PASSWORD=%s\\n' \"${VELMORA_PASSWORD-(unset)}\"; } > \"$0.tmp\"\n"
                   "mv \"$0.tmp\" \"$0.txt\"\n"
                   "exec sleep 600\n");
    QFile::setPermissions(setup.serverProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList LauncherFixture::RecordedLaunch()
{
    const QString record = setup.serverProgram + ".txt";
    if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 15000)) {
        return {};
    }
    QString text = QString::fromUtf8(ReadFileBytes(record));
    QFile::remove(record);  // the next start writes its own
    text.chop(1);
    return text.split('\n');
}

MainForm& LauncherFixture::Open(const QString& folderArgument)
{
    form_ = std::make_unique<MainForm>(texts, controlTexts, setup, desktop);
    form_->LoadSettings(folderArgument);
    return *form_;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QStringList ProcessArguments(qint64 pid)
{
    QByteArray content = ReadFileBytes(QString("/proc/%1/cmdline").arg(pid));
    content.chop(1);  // every argument ends with a NUL byte
    QStringList arguments;
    for (const QByteArray& argument : content.split('\0')) {
        arguments.append(QString::fromUtf8(argument));
    }
    return arguments;
}

std::optional<QString> ProcessVariable(qint64 pid, const QString& name)
{
    const QByteArray prefix = name.toUtf8() + '=';
    for (const QByteArray& entry : ReadFileBytes(QString("/proc/%1/environ").arg(pid)).split('\0')) {
        if (entry.startsWith(prefix)) {
            return QString::fromUtf8(entry.mid(prefix.size()));
        }
    }
    return std::nullopt;
}

}  // namespace velmora::test
