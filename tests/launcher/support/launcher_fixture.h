#pragma once

#include "launcher/qt/desktop.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/qt/main_form.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::test {

// A text of the launcher's core (UTF-8) as the window shows it.
inline QString QText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Stands for the person at the desktop: records every message and what was opened, and
// answers the questions and the folder picker as the test says, without ever blocking.
class RecordingDesktop : public Desktop {
public:
    struct Message {
        Icon icon;
        QString caption;
        QString text;
    };

    void ShowMessage(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QString PickFolder(QWidget* parent, const QString& title) override;
    void OpenUrl(const QUrl& url) override;

    std::vector<Message> messages;   // questions included
    std::vector<QString> pickerTitles;
    std::vector<QUrl> openedUrls;
    QString folderToPick;            // empty: the picker is cancelled
    bool answerOk = true;
    std::function<void()> whileShown;  // runs while a message is on screen
};

// Private runtime, configuration and data folders and English texts for the whole test
// program, so that it never meets a launcher of the machine or leaves files behind.
void PrepareTestEnvironment();

// velmoraconsole copied into folder, so that its log files land there; returns its path.
QString CopyServerProgram(const QString& folder);

// A launcher window as the program builds it, with config.ini and the server program in a
// temporary folder. The window is built by Open, after the test has prepared the files.
class LauncherFixture {
public:
    explicit LauncherFixture(bool chinese = false);
    ~LauncherFixture();

    QString Path(const QString& name) const { return folder_.filePath(name); }
    QString ConfigFile() const { return setup.configFile; }
    // Puts a stand-in for the server in place of velmoraconsole: it writes down its arguments
    // and VELMORA_PASSWORD, then waits to be ended.
    void UseRecordingServer();
    // What the stand-in was started with, one line each, ending in "VELMORA_PASSWORD=..."
    // ("(unset)" when it was not set); empty when it was not started within the time-out.
    // Each start is read once.
    QStringList RecordedLaunch();

    // Builds the window and loads its settings, as the program does at start.
    MainForm& Open(const QString& folderArgument = QString());
    MainForm& Form() { return *form_; }

    template <typename Control>
    Control* Find(const char* name)
    {
        auto* control = form_->findChild<Control*>(name);
        if (control == nullptr) {
            qFatal("no control %s", name);
        }
        return control;
    }

    RecordingDesktop desktop;
    LauncherSetup setup;
    LauncherTexts texts;
    ControlTexts controlTexts;

private:
    QTemporaryDir folder_;
    std::unique_ptr<MainForm> form_;
};

// The whole content of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const QByteArray& content);

// The arguments of a running process, from /proc.
QStringList ProcessArguments(qint64 pid);
// One variable of a running process's environment, from /proc; nothing when unset.
std::optional<QString> ProcessVariable(qint64 pid, const QString& name);

}  // namespace velmora::test
