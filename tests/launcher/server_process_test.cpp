// The real velmoraconsole started from the window on 127.0.0.1: reached over HTTP, stopped,
// refused a port that is taken, and ended with the window.
#include "http_client.h"
#include "launcher_fixture.h"
#include "launcher/qt/server_process.h"

#include "../support/server_process.h"  // FreePort

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

using namespace velmora::test;

namespace {

const QColor red(255, 0, 0);

bool ProcessExists(qint64 pid)
{
    return QFile::exists(QString("/proc/%1").arg(pid));
}

// Waits until the server answers on port.
bool Answers(std::uint16_t port)
{
    return QTest::qWaitFor([port] {
        try {
            return Get(port, "/").status != 0;
        } catch (const std::exception&) {
            return false;
        }
    }, 15000);
}

// A folder to publish, with a file in it.
struct PublishedFolder {
    PublishedFolder() { WriteFileBytes(folder.filePath("hello.txt"), "hello"); }
    QString Path() const { return folder.path(); }
    QTemporaryDir folder;
};

}  // namespace

class ServerProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareTestEnvironment(); }

    void publishesAndStops()
    {
        PublishedFolder published;
        LauncherFixture launcher;
        MainForm& form = launcher.Open(published.Path());
        const std::uint16_t port = FreePort();
        launcher.Find<QLineEdit>("edtPort")->setText(QString::number(port));
        launcher.Find<QPushButton>("btnActivate")->click();
        QCOMPARE(form.StatusText(), QText(launcher.texts.RunningText));
        const qint64 pid = form.Server().ProcessId();
        QVERIFY(Answers(port));

        const HttpResponse page = Get(port, "/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.find("hello.txt") != std::string::npos);
        QCOMPARE(ProcessArguments(pid),
                 QStringList({launcher.setup.serverProgram, "path=" + published.Path(), QString("port=%1").arg(port)}));
        for (int fd = 0; fd <= 2; ++fd) {
            QCOMPARE(QFile::symLinkTarget(QString("/proc/%1/fd/%2").arg(pid).arg(fd)), QString("/dev/null"));
        }

        launcher.Find<QPushButton>("btnStop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), QText(launcher.texts.StoppedText), 15000);
        QCOMPARE(form.Server().ExitCode(), 0);
        QVERIFY(!ProcessExists(pid));
        // A clean end wrote the queued log lines beside the server.
        const QString log = QFileInfo(launcher.setup.serverProgram).dir().filePath("log.txt");
        QVERIFY(ReadFileBytes(log).contains("got list from folder: " + published.Path().toUtf8()));

        // The port is free again at once: a new start never races the old server.
        launcher.Find<QPushButton>("btnActivate")->click();
        QCOMPARE(form.StatusText(), QText(launcher.texts.RunningText));
        QVERIFY(Answers(port));
        QCOMPARE(Get(port, "/").status, 200);
        launcher.Find<QPushButton>("btnStop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), QText(launcher.texts.StoppedText), 15000);
        QCOMPARE(form.Server().ExitCode(), 0);
    }

    void passwordTravelsInTheEnvironment()
    {
        PublishedFolder published;
        LauncherFixture launcher;
        MainForm& form = launcher.Open(published.Path());
        const std::uint16_t port = FreePort();
        launcher.Find<QLineEdit>("edtPort")->setText(QString::number(port));
        launcher.Find<QLineEdit>("edtUsername")->setText("anna");
        launcher.Find<QLineEdit>("edtPassword")->setText("s3cret pass");
        launcher.Find<QPushButton>("btnActivate")->click();
        const qint64 pid = form.Server().ProcessId();
        QVERIFY(Answers(port));

        // The login is on: a browser is sent to the login page, and the password that
        // travelled opens the folder.
        const HttpResponse page = Get(port, "/", {{"User-Agent", "Mozilla/5.0"}});
        QCOMPARE(page.status, 307);
        QCOMPARE(QString::fromStdString(page.Header("Location")), QString("/Authorization"));
        QCOMPARE(Get(port, "/", {{"Authorization", "Basic YW5uYTpzM2NyZXQgcGFzcw=="}}).status, 200);
        QVERIFY(!ProcessArguments(pid).join('\n').contains("s3cret"));
        QCOMPARE(ProcessVariable(pid, "VELMORA_PASSWORD"), std::optional<QString>("s3cret pass"));

        launcher.Find<QPushButton>("btnStop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), QText(launcher.texts.StoppedText), 15000);
    }

    void takenPortIsReported()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any));
        PublishedFolder published;
        LauncherFixture launcher;
        MainForm& form = launcher.Open(published.Path());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* port = launcher.Find<QLineEdit>("edtPort");
        port->setText(QString::number(taken.serverPort()));
        launcher.Find<QPushButton>("btnActivate")->click();

        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), QText(launcher.texts.StartFailedText) + QText(launcher.texts.PortOccupiedText),
                                  15000);
        QVERIFY(!form.IsRunning());
        QVERIFY(port->palette().color(QPalette::Base) == red);
        QCOMPARE(QApplication::focusWidget(), port);
        QVERIFY(!launcher.Find<QPushButton>("btnActivate")->isHidden());
        QVERIFY(!port->isReadOnly());
        QVERIFY(launcher.desktop.messages.empty());
    }

    void closingTheWindowEndsTheServer()
    {
        PublishedFolder published;
        LauncherFixture launcher;
        MainForm& form = launcher.Open(published.Path());
        form.show();
        const std::uint16_t port = FreePort();
        launcher.Find<QLineEdit>("edtPort")->setText(QString::number(port));
        launcher.Find<QPushButton>("btnActivate")->click();
        const qint64 pid = form.Server().ProcessId();
        QVERIFY(Answers(port));

        form.close();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 15000);
        QCOMPARE(form.Server().ExitCode(), 0);
        QVERIFY(!ProcessExists(pid));
    }

    void closingAnIdleWindowTouchesNoProcess()
    {
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(form.close());
    }

    void serverThatIgnoresTheRequestIsKilled()
    {
        ::ServerProcess server;
        server.SetGraceTime(std::chrono::milliseconds(200));
        QSignalSpy stopped(&server, &::ServerProcess::stopped);
        QSignalSpy ended(&server, &::ServerProcess::ended);
        QVERIFY(server.Start({"/bin/sh", {"-c", "trap '' TERM; echo ready; exec sleep 600"}, std::nullopt}));
        server.Stop();
        QVERIFY(stopped.wait(15000));
        QCOMPARE(ended.count(), 0);
        QCOMPARE(server.ExitCode(), -1);  // ended by the kill
        QVERIFY(!server.IsRunning());
    }
};

QTEST_MAIN(ServerProcessTest)
#include "server_process_test.moc"
