// The window shows its texts in the language it was given.
#include "launcher_fixture.h"
#include "launcher/qt/status_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace velmora::test;

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareTestEnvironment(); }

    void windowShowsItsLanguage_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("English") << false;
        QTest::newRow("Chinese") << true;
    }

    void windowShowsItsLanguage()
    {
        QFETCH(bool, chinese);
        LauncherFixture launcher(chinese);
        MainForm& form = launcher.Open();
        const ControlTexts& expected = launcher.controlTexts;
        QCOMPARE(launcher.Find<QLabel>("edtPathLabel")->text(), QText(expected.FolderLabel));
        QCOMPARE(launcher.Find<QLabel>("edtUsernameLabel")->text(), QText(expected.UserLabel));
        QCOMPARE(launcher.Find<QLabel>("edtPasswordLabel")->text(), QText(expected.PasswordLabel));
        QCOMPARE(launcher.Find<QLabel>("edtPortLabel")->text(), QText(expected.PortLabel));
        QCOMPARE(launcher.Find<QLabel>("edtUrlLabel")->text(), QText(expected.UrlLabel));
        QCOMPARE(launcher.Find<QPushButton>("btnActivate")->text(), QText(expected.ActivateCaption));
        QCOMPARE(launcher.Find<QPushButton>("btnStop")->text(), QText(expected.StopCaption));
        QCOMPARE(form.StatusText(), QText(expected.WaitingText));
        QCOMPARE(launcher.Find<QToolButton>("btnRightClick")->toolTip(), QText(launcher.texts.MenuHintText));
        QCOMPARE(form.windowTitle(), QString("Velmora"));
        // The same in both languages.
        QCOMPARE(launcher.Find<QPushButton>("Button1")->text(), QString("..."));
        QCOMPARE(launcher.Find<QPushButton>("Button2")->text(), QString("*"));
    }
};

QTEST_MAIN(TextsTest)
#include "texts_test.moc"
