// The window: its controls, the checks of Activate, what the server is started with, and the
// small handlers. The server here is a stand-in that writes down how it was started.
#include "launcher/core/config_file.h"
#include "launcher_fixture.h"
#include "common/local_address.h"
#include "launcher/qt/platform.h"
#include "launcher/qt/qr_code_view.h"
#include "launcher/qt/status_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace velmora::test;

namespace {

const QColor red(255, 0, 0);

QString Address()
{
    return QString::fromStdString(GetLocalAddress());
}

bool IsRed(const QLineEdit* box)
{
    return box->palette().color(QPalette::Base) == red;
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareTestEnvironment(); }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("edtPath") << "edtPath" << QRect(51, 37, 181, 25);
        QTest::newRow("edtPath label") << "edtPathLabel" << QRect(51, 20, 181, 17);
        QTest::newRow("Button1") << "Button1" << QRect(232, 37, 24, 25);
        QTest::newRow("edtUsername") << "edtUsername" << QRect(48, 88, 72, 25);
        QTest::newRow("edtUsername label") << "edtUsernameLabel" << QRect(48, 71, 72, 17);
        QTest::newRow("edtPassword") << "edtPassword" << QRect(120, 88, 72, 25);
        QTest::newRow("Button2") << "Button2" << QRect(192, 88, 19, 25);
        QTest::newRow("edtPort") << "edtPort" << QRect(213, 88, 43, 25);
        QTest::newRow("edtPort label") << "edtPortLabel" << QRect(213, 71, 43, 17);
        QTest::newRow("edtUrl") << "edtUrl" << QRect(277, 56, 187, 17);
        QTest::newRow("edtUrl label") << "edtUrlLabel" << QRect(277, 39, 187, 17);
        QTest::newRow("BarcodeQR1") << "BarcodeQR1" << QRect(336, 96, 61, 58);
        QTest::newRow("btnActivate") << "btnActivate" << QRect(48, 128, 211, 30);
        QTest::newRow("btnStop") << "btnStop" << QRect(48, 128, 211, 30);
        QTest::newRow("Image1") << "Image1" << QRect(272, 128, 26, 24);
        QTest::newRow("Image2") << "Image2" << QRect(272, 128, 26, 24);
        QTest::newRow("btnRightClick") << "btnRightClick" << QRect(448, 0, 28, 28);
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 180, 484, 22);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        const auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->parentWidget(), &form);
        QCOMPARE(control->geometry(), geometry);
    }

    void initialState()
    {
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        QCOMPARE(form.minimumSize(), QSize(484, 202));
        QCOMPARE(form.maximumSize(), QSize(484, 202));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(launcher.Find<QLineEdit>("edtPath")->isReadOnly());
        QCOMPARE(launcher.Find<QLineEdit>("edtPassword")->echoMode(), QLineEdit::Password);
        const auto* url = launcher.Find<QLineEdit>("edtUrl");
        QVERIFY(url->isReadOnly());
        QVERIFY(!url->hasFrame());
        QCOMPARE(url->alignment(), Qt::AlignCenter);
        QVERIFY(!launcher.Find<QPushButton>("btnActivate")->isHidden());
        QVERIFY(launcher.Find<QPushButton>("btnStop")->isHidden());
        QVERIFY(!launcher.Find<QLabel>("Image1")->isHidden());
        QVERIFY(launcher.Find<QLabel>("Image2")->isHidden());
        QVERIFY(!launcher.Find<QLabel>("Image1")->pixmap().isNull());
        QVERIFY(!launcher.Find<QToolButton>("btnRightClick")->icon().isNull());
        const auto* timer = launcher.Find<QTimer>("Timer1");
        QCOMPARE(timer->interval(), 500);
        QVERIFY(!timer->isActive());
        const auto* bar = launcher.Find<StatusBar>("StatusBar1");
        QCOMPARE(bar->PanelText(0), QString());
        QCOMPARE(bar->PanelText(2), launcher.setup.publisherText);
        QCOMPARE(bar->cursor().shape(), Qt::PointingHandCursor);
    }

    void portBoxTakesDigitsOnly()
    {
        LauncherFixture launcher;
        launcher.Open();
        auto* port = launcher.Find<QLineEdit>("edtPort");
        port->clear();
        QTest::keyClicks(port, "8a0-8 0");
        QCOMPARE(port->text(), QString("8080"));
    }

    // The widest port and the widest digits: the whole text fits the room a line edit gives it,
    // and the box shows the same pixels with the cursor at either end, so nothing scrolled.
    void portBoxShowsFiveDigitsWhole()
    {
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* port = launcher.Find<QLineEdit>("edtPort");
        QStyleOptionFrame frame;
        frame.initFrom(port);
        frame.rect = port->contentsRect();
        frame.lineWidth = port->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, port);
        frame.state |= QStyle::State_Sunken;
        const QRect contents = port->style()->subElementRect(QStyle::SE_LineEditContents, &frame, port);
        const int lineEditMargin = 2;  // a QLineEdit leaves this much on either side of its text
        const int room = contents.marginsRemoved(port->textMargins()).width() - 2 * lineEditMargin;
        for (const QString& text : {QString("19120"), QString("65535"), QString("00000"), QString("88888")}) {
            port->setText(text);
            const int width = QFontMetrics(port->font()).horizontalAdvance(text);
            QVERIFY2(width <= room, qPrintable(QString("%1 takes %2 px of %3").arg(text).arg(width).arg(room)));
            port->home(false);
            const QImage atStart = port->grab().toImage();
            port->end(false);
            QCOMPARE(port->grab().toImage(), atStart);
        }
    }

    void focusAndTabOrder()
    {
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), launcher.Find<QWidget>("edtUsername"));
        launcher.Find<QWidget>("edtPath")->setFocus();
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(order, QStringList({"edtPath", "Button1", "edtUsername", "edtPassword", "Button2", "edtPort",
                                     "edtUrl", "btnActivate", "edtPath"}));
    }

    void settingsAtStart_data()
    {
        QTest::addColumn<QByteArray>("config");  // empty: no config.ini
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");  // after the local address
        QTest::newRow("no config.ini") << QByteArray() << "" << "" << ":8080";
        QTest::newRow("port 80 has no port in the address")
            << QByteArray("[general]\r\nPath=/srv/a\r\nPort=80\r\n") << "" << "/srv/a" << "";
        QTest::newRow("port 080 is compared as text")
            << QByteArray("[general]\r\nPort=080\r\n") << "" << "" << ":080";
        QTest::newRow("argument replaces the stored folder")
            << QByteArray("[general]\r\nPath=/srv/a\r\nPort=9000\r\n") << "/home/x/共享 文件" << "/home/x/共享 文件"
            << ":9000";
    }

    void settingsAtStart()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, argument);
        QFETCH(QString, path);
        QFETCH(QString, url);
        LauncherFixture launcher;
        if (!config.isEmpty()) {
            WriteFileBytes(launcher.ConfigFile(), config);
        }
        launcher.Open(argument);
        QCOMPARE(launcher.Find<QLineEdit>("edtPath")->text(), path);
        QCOMPARE(launcher.Find<QLineEdit>("edtUrl")->text(), "http://" + Address() + url);
        QCOMPARE(launcher.Find<QrCodeView>("BarcodeQR1")->Text(), "http://" + Address() + url);
        // Reading never writes: the argument waits for the next activation.
        QCOMPARE(ReadFileBytes(launcher.ConfigFile()), config);
    }

    void passwordReveal()
    {
        LauncherFixture launcher;
        launcher.Open();
        auto* password = launcher.Find<QLineEdit>("edtPassword");
        password->setText("secret");
        launcher.Find<QPushButton>("Button2")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        launcher.Find<QPushButton>("Button2")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QString("secret"));
    }

    void folderPicker_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("picked") << "/srv/共享" << "/srv/共享";
        QTest::newRow("cancelled") << "" << "/old";
    }

    void folderPicker()
    {
        QFETCH(QString, picked);
        QFETCH(QString, shown);
        LauncherFixture launcher;
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPath=/old\r\n");
        launcher.Open();
        launcher.desktop.folderToPick = picked;
        launcher.Find<QPushButton>("Button1")->click();
        QCOMPARE(launcher.desktop.pickerTitles, std::vector<QString>{QText(launcher.texts.SelectDirectoryText)});
        QCOMPARE(launcher.Find<QLineEdit>("edtPath")->text(), shown);
    }

    void emptyFolderIsRefused_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::newRow("picker cancelled") << "";
        QTest::newRow("folder picked") << "/srv/picked";
    }

    void emptyFolderIsRefused()
    {
        QFETCH(QString, picked);
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open();
        auto* path = launcher.Find<QLineEdit>("edtPath");
        bool redWhileShown = false;
        launcher.desktop.whileShown = [&] { redWhileShown = IsRed(path); };
        launcher.desktop.folderToPick = picked;
        launcher.Find<QPushButton>("btnActivate")->click();

        QVERIFY(redWhileShown);
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].caption, QText(launcher.texts.ErrorCaptionText));
        QCOMPARE(launcher.desktop.messages[0].text, QText(launcher.texts.EmptyPathText));
        QCOMPARE(launcher.desktop.pickerTitles.size(), std::size_t(1));  // the picker follows the message
        QCOMPARE(path->text(), picked);
        QVERIFY(!IsRed(path));
        // Not started, even with a folder picked; nothing saved.
        QVERIFY(!form.IsRunning());
        QVERIFY(!QFile::exists(launcher.ConfigFile()));
    }

    void credentialsComeInPairs_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("marked");
        QTest::newRow("password without user") << "" << "secret" << "edtUsername";
        QTest::newRow("user without password") << "anna" << "" << "edtPassword";
    }

    void credentialsComeInPairs()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, marked);
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPath=/srv\r\n");
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        launcher.Find<QLineEdit>("edtUsername")->setText(user);
        launcher.Find<QLineEdit>("edtPassword")->setText(password);
        launcher.Find<QPushButton>("btnActivate")->click();

        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].text, QText(launcher.texts.CredentialsPairText));
        QCOMPARE(launcher.desktop.messages[0].caption, QText(launcher.texts.ErrorCaptionText));
        auto* box = launcher.Find<QLineEdit>(qPrintable(marked));
        QVERIFY(IsRed(box));
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(!form.IsRunning());
        QCOMPARE(ReadFileBytes(launcher.ConfigFile()), QByteArray("[general]\r\nPath=/srv\r\n"));

        // The next attempt clears the mark first.
        launcher.Find<QLineEdit>("edtUsername")->setText("anna");
        launcher.Find<QLineEdit>("edtPassword")->setText("secret");
        launcher.Find<QPushButton>("btnActivate")->click();
        QVERIFY(!IsRed(box));
        QVERIFY(form.IsRunning());
    }

    void portsThatStart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("port");  // in the box, config.ini, the address and the argument
        QTest::newRow("0 becomes 80") << "0" << "80";
        QTest::newRow("negative becomes 80") << "-5" << "80";
        QTest::newRow("080 stays as typed") << "080" << "080";
        QTest::newRow("1") << "1" << "1";
        QTest::newRow("65535") << "65535" << "65535";
    }

    void portsThatStart()
    {
        QFETCH(QString, typed);
        QFETCH(QString, port);
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open("/srv/share");
        launcher.Find<QLineEdit>("edtPort")->setText(typed);
        launcher.Find<QPushButton>("btnActivate")->click();

        QVERIFY(form.IsRunning());
        QCOMPARE(launcher.Find<QLineEdit>("edtPort")->text(), port);
        const QString url = port == "80" ? "http://" + Address() : "http://" + Address() + ':' + port;
        QCOMPARE(launcher.Find<QLineEdit>("edtUrl")->text(), url);
        QCOMPARE(launcher.Find<QrCodeView>("BarcodeQR1")->Text(), url);
        QCOMPARE(QText(ReadLauncherSettings(launcher.ConfigFile().toStdString()).port), port);
        QCOMPARE(launcher.RecordedLaunch().value(1), "port=" + port);
        QVERIFY(launcher.desktop.messages.empty());
    }

    void portsThatAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("above 65535") << "70000";
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("blank before") << " 80";
        QTest::newRow("beyond 32 bits") << "4294967376";
    }

    void portsThatAreRefused()
    {
        QFETCH(QString, typed);
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open("/srv/share");
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QString urlBefore = launcher.Find<QLineEdit>("edtUrl")->text();
        auto* port = launcher.Find<QLineEdit>("edtPort");
        port->setText(typed);
        launcher.Find<QPushButton>("btnActivate")->click();

        QVERIFY(!form.IsRunning());
        QVERIFY(IsRed(port));
        QCOMPARE(QApplication::focusWidget(), port);
        QCOMPARE(port->text(), typed);
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].text, QText(launcher.texts.PortInvalidText));
        QCOMPARE(launcher.desktop.messages[0].caption, QText(launcher.texts.ErrorCaptionText));
        QCOMPARE(launcher.Find<QLineEdit>("edtUrl")->text(), urlBefore);
        QVERIFY(!QFile::exists(launcher.ConfigFile()));
    }

    void argumentsAndEnvironment_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("expected");
        const QString folder = "/srv/a \"quoted\" 共享/";
        QTest::newRow("without login")
            << "" << "" << QStringList{"path=" + folder, "port=8080", "VELMORA_PASSWORD=(unset)"};
        QTest::newRow("with login")
            << "李 anna" << "p@ss w'rd \"x\""
            << QStringList{"path=" + folder, "port=8080", "user=李 anna", "VELMORA_PASSWORD=p@ss w'rd \"x\""};
    }

    void argumentsAndEnvironment()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, expected);
        // A password the launcher itself inherited never reaches a server started without one.
        qputenv("VELMORA_PASSWORD", "inherited");
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        launcher.Open("/srv/a \"quoted\" 共享/");
        launcher.Find<QLineEdit>("edtUsername")->setText(user);
        launcher.Find<QLineEdit>("edtPassword")->setText(password);
        launcher.Find<QPushButton>("btnActivate")->click();
        const QStringList recorded = launcher.RecordedLaunch();
        qunsetenv("VELMORA_PASSWORD");
        QCOMPARE(recorded, expected);
        // Only folder and port are saved, never the login.
        QCOMPARE(ReadFileBytes(launcher.ConfigFile()),
                 QString("[general]\r\nPath=/srv/a \"quoted\" 共享/\r\nPort=8080\r\n").toUtf8());
    }

    void settingsThatCannotBeSavedStopTheStart()
    {
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        WriteFileBytes(launcher.Path("file"), "");
        launcher.setup.configFile = launcher.Path("file/config.ini");
        MainForm& form = launcher.Open("/srv/share");
        launcher.Find<QPushButton>("btnActivate")->click();

        QVERIFY(!form.IsRunning());
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].icon, Desktop::Icon::Error);
        QCOMPARE(launcher.desktop.messages[0].caption, QText(launcher.texts.ErrorCaptionText));
        QVERIFY(launcher.desktop.messages[0].text.startsWith(QText(launcher.texts.SettingsNotSavedText)));
        QVERIFY(launcher.desktop.messages[0].text.contains(launcher.setup.configFile));
        QCOMPARE(form.StatusText(), QText(launcher.controlTexts.WaitingText));
    }

    void missingServerProgram()
    {
        LauncherFixture launcher;
        launcher.setup.serverProgram = launcher.Path("no-such-program");
        MainForm& form = launcher.Open("/srv/share");
        launcher.Find<QPushButton>("btnActivate")->click();

        QVERIFY(!form.IsRunning());
        QCOMPARE(form.StatusText(), QText(launcher.texts.StartFailedText));
        QVERIFY(!launcher.Find<QPushButton>("btnActivate")->isHidden());
        // The settings are saved all the same.
        QCOMPARE(QText(ReadLauncherSettings(launcher.ConfigFile().toStdString()).path), QString("/srv/share"));
    }

    void serverProgramFromThePath()
    {
        // Nothing beside the test program, so the search path decides.
        QTemporaryDir folder;
        const QString program = folder.filePath("velmoraconsole");
        WriteFileBytes(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", folder.path().toUtf8() + ":/usr/bin:/bin");
        const QString found = FindServerProgram();
        qputenv("PATH", "/usr/bin:/bin");
        const QString none = FindServerProgram();
        qputenv("PATH", path);
        QCOMPARE(found, program);
        QCOMPARE(none, QString());
    }

    void runningAndIdleLooks()
    {
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open("/srv/share");
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* activate = launcher.Find<QPushButton>("btnActivate");
        auto* stop = launcher.Find<QPushButton>("btnStop");
        auto* url = launcher.Find<QLineEdit>("edtUrl");
        const QStringList boxes{"edtPath", "edtUsername", "edtPassword", "edtPort"};
        activate->click();

        QCOMPARE(form.StatusText(), QText(launcher.texts.RunningText));
        QVERIFY(activate->isHidden());
        QVERIFY(!stop->isHidden());
        QVERIFY(launcher.Find<QTimer>("Timer1")->isActive());
        QVERIFY(!launcher.Find<QPushButton>("Button1")->isEnabled());
        for (const QString& name : boxes) {
            QVERIFY2(launcher.Find<QLineEdit>(qPrintable(name))->isReadOnly(), qPrintable(name));
        }
        QCOMPARE(QApplication::focusWidget(), url);
        QCOMPARE(url->selectedText(), url->text());

        // Esc presses Stop while it is shown.
        QTest::keyClick(&form, Qt::Key_Escape);
        QTRY_COMPARE(form.StatusText(), QText(launcher.texts.StoppedText));
        QVERIFY(!form.IsRunning());
        QVERIFY(!activate->isHidden());
        QVERIFY(stop->isHidden());
        QVERIFY(!launcher.Find<QTimer>("Timer1")->isActive());
        QVERIFY(launcher.Find<QPushButton>("Button1")->isEnabled());
        // Once started, the folder can be typed into as well.
        for (const QString& name : boxes) {
            QVERIFY2(!launcher.Find<QLineEdit>(qPrintable(name))->isReadOnly(), qPrintable(name));
        }
        QVERIFY(launcher.desktop.messages.empty());

        // Esc does nothing while Idle.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.IsRunning());
    }

    void mastAnimatesWhileRunning()
    {
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open("/srv/share");
        auto* first = launcher.Find<QLabel>("Image1");
        auto* second = launcher.Find<QLabel>("Image2");
        launcher.Find<QPushButton>("btnActivate")->click();
        QVERIFY(form.IsRunning());
        QTRY_VERIFY(first->isHidden() && !second->isHidden());
        QTRY_VERIFY(!first->isHidden() && second->isHidden());
        launcher.Find<QPushButton>("btnStop")->click();
        QTRY_VERIFY(!form.IsRunning());
        QVERIFY(first->isHidden() != second->isHidden());
    }

    void addressOpensOnlyWhileRunning()
    {
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        MainForm& form = launcher.Open("/srv/share");
        auto* url = launcher.Find<QLineEdit>("edtUrl");
        QTest::mouseDClick(url, Qt::LeftButton);
        QVERIFY(launcher.desktop.openedUrls.empty());

        launcher.Find<QPushButton>("btnActivate")->click();
        QVERIFY(form.IsRunning());
        QTest::mouseDClick(url, Qt::LeftButton);
        QCOMPARE(launcher.desktop.openedUrls, std::vector<QUrl>{QUrl(url->text())});
    }

    void aboutBoxAndPublisherLink()
    {
        LauncherFixture launcher;
        launcher.Open();
        auto* mast = launcher.Find<QLabel>("Image1");
        QTest::mouseClick(mast, Qt::LeftButton);
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].caption, QString("About"));
        QVERIFY(launcher.desktop.messages[0].text.startsWith(QText(launcher.texts.ProductText)));
        QTest::mouseDClick(mast, Qt::LeftButton);
        QVERIFY(launcher.desktop.messages.size() >= 2);

        QTest::mouseClick(launcher.Find<StatusBar>("StatusBar1"), Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(launcher.desktop.openedUrls, std::vector<QUrl>{launcher.setup.publisherPage});
    }

    void contextMenuButton()
    {
        LauncherFixture launcher;
        launcher.Open();
        auto* button = launcher.Find<QToolButton>("btnRightClick");
        const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + "/kio/servicemenus/velmora.desktop";

        button->click();  // OK
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(1));
        QCOMPARE(launcher.desktop.messages[0].caption, QText(launcher.texts.ProductText));
        QCOMPARE(launcher.desktop.messages[0].text, QText(launcher.texts.MenuQuestionText));
        QVERIFY(QFile::exists(entry));
        QVERIFY(ReadFileBytes(entry).contains(launcher.setup.launcherPath.toUtf8()));

        launcher.desktop.answerOk = false;
        button->click();
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(2));

        // Entries that cannot be written end the click with an error message.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        WriteFileBytes(launcher.Path("plain-file"), "");
        qputenv("XDG_DATA_HOME", launcher.Path("plain-file").toUtf8());
        launcher.desktop.answerOk = true;
        button->click();
        qputenv("XDG_DATA_HOME", dataHome);
        QCOMPARE(launcher.desktop.messages.size(), std::size_t(4));
        QCOMPARE(launcher.desktop.messages[3].icon, Desktop::Icon::Error);
        QCOMPARE(launcher.desktop.messages[3].caption, QText(launcher.texts.ErrorCaptionText));
        QVERIFY(!launcher.desktop.messages[3].text.isEmpty());
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
