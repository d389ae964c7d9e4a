// One launcher per user: a second launcher process says so, brings the first to the front
// and ends without touching anything. This program starts itself as that second launcher.
#include "launcher/qt/launcher_app.h"
#include "launcher_fixture.h"
#include "launcher/qt/platform.h"
#include "launcher/qt/single_instance.h"

#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <cstdio>

using namespace velmora::test;

namespace {

const char secondLauncher[] = "--second-launcher";
const char lockHolder[] = "--hold-lock";

// The person at the second launcher: reads each message (written to standard output) and
// presses OK at once.
class AnsweringDesktop : public RecordingDesktop {
public:
    void ShowMessage(QWidget*, Icon, const QString& caption, const QString& text) override
    {
        std::fputs(qPrintable(caption + '\n' + text + '\n'), stdout);
        std::fflush(stdout);
    }
};

struct Ended {
    int exitCode = -1;
    QString output;
};

// Runs this program as a second launcher with the given arguments and environment changes.
Ended RunSecondLauncher(const QStringList& arguments, const QStringList& environment = {})
{
    QProcess second;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment) {
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    second.setProcessEnvironment(variables);
    second.start(QCoreApplication::applicationFilePath(), QStringList{secondLauncher} + arguments);
    // The first launcher's event loop must run meanwhile to answer the knock.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000)) {
        second.kill();
        second.waitForFinished();
        return {};
    }
    return {second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1,
            QString::fromUtf8(second.readAllStandardOutput())};
}

QString SecondLauncherConfig()
{
    return QCoreApplication::applicationDirPath() + "/config.ini";
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!QFile::exists(SecondLauncherConfig()));
    }

    void secondLauncherRaisesTheFirstAndEnds_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << "LANG=C.UTF-8" << "Velmora\nThe software is already running!\n";
        QTest::newRow("Chinese") << "LANG=zh_CN.UTF-8" << "Velmora\n软件已运行！\n";
    }

    void secondLauncherRaisesTheFirstAndEnds()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        SingleInstance first(PrivateRuntimeFolder(), UserTag());
        QVERIFY(first.IsFirst());
        LauncherFixture launcher;
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPath=/srv/first\r\n");
        MainForm& form = launcher.Open();
        connect(&first, &SingleInstance::comeForwardRequested, &form, &MainForm::BringToFront);
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());

        const Ended second = RunSecondLauncher({"/srv/from-the-menu"}, {language});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output, message);
        QTRY_VERIFY(!form.isMinimized());
        QTRY_VERIFY(form.isActiveWindow());
        // The folder stays with the second launcher, which wrote nothing.
        QCOMPARE(launcher.Find<QLineEdit>("edtPath")->text(), QString("/srv/first"));
        QCOMPARE(ReadFileBytes(launcher.ConfigFile()), QByteArray("[general]\r\nPath=/srv/first\r\n"));
        QVERIFY(!QFile::exists(SecondLauncherConfig()));
    }

    void launcherThatCrashedLeavesNothingInTheWay()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {lockHolder});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine(), QByteArray("first\n"));
        holder.kill();  // no chance to clean up: lock file and socket stay behind
        QVERIFY(holder.waitForFinished());

        SingleInstance first(PrivateRuntimeFolder(), UserTag());
        QVERIFY(first.IsFirst());
        QSignalSpy knocks(&first, &SingleInstance::comeForwardRequested);
        QCOMPARE(RunSecondLauncher({}).exitCode, 0);
        QCOMPARE(knocks.count(), 1);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == secondLauncher) {
        AnsweringDesktop desktop;
        return RunLauncher(desktop, arguments.mid(2));
    }
    if (arguments.value(1) == lockHolder) {
        SingleInstance instance(PrivateRuntimeFolder(), UserTag());
        std::puts(instance.IsFirst() ? "first" : "not first");
        std::fflush(stdout);
        return QApplication::exec();
    }
    PrepareTestEnvironment();
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "single_instance_test.moc"
