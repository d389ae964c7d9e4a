// config.ini: read with its defaults, written back with every other line kept.
#include "config_file.h"
#include "launcher_fixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace velmora::test;

// Pins both the bytes of the settings file and the values read from it, by way of tables. A slot
// ending in _data fills a table, and Qt Test then runs the slot of the same name without that
// ending once per row, with QFETCH taking the columns by name. Each run has a temporary folder of
// its own, so rows share no files. Tests that write compare the raw bytes before they read back,
// so a writer and a reader that are wrong in the same way still fail.
class ConfigFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test slot runs.
    void initTestCase() { PrepareTestEnvironment(); }

    void reading_data()
    {
        // Bytes, not text, so that line ends and a byte-order mark reach the reader undecoded.
        QTest::addColumn<QByteArray>("content");  // "<none>": no file at all
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("port");
        QTest::newRow("no file") << QByteArray("<none>") << "" << "8080";
        // A file of zero bytes gives the same defaults as a missing one; the marker text keeps the
        // two cases apart in the table.
        QTest::newRow("empty file") << QByteArray() << "" << "8080";
        QTest::newRow("no section") << QByteArray("[other]\r\nPath=/x\r\nPort=1\r\n") << "" << "8080";
        QTest::newRow("no Port") << QByteArray("[general]\r\nPath=/srv/share\r\n") << "/srv/share" << "8080";
        QTest::newRow("both") << QByteArray("[general]\r\nPath=/srv/share\r\nPort=80\r\n") << "/srv/share" << "80";
        // The mark, the bare LF, the blanks in the brackets and around key and value, and the case
        // of the names must all be ignored. Only outer blanks go: "/srv/a b" keeps the one inside.
        QTest::newRow("LF, byte-order mark, blanks, any case")
            << QByteArray("\xEF\xBB\xBF; note\n[ General ]\n  path = /srv/a b \nPORT=9000\n") << "/srv/a b" << "9000";
        // Port=1 stands before [general], so a reader that searched the whole file for the key
        // would give 1 here instead of 8080.
        QTest::newRow("key of another section")
            << QByteArray("[other]\r\nPort=1\r\n[general]\r\nPath=/p\r\n") << "/p" << "8080";
        // The rule holds across sections too: a second [general] does not override the first one.
        QTest::newRow("first of repeated keys")
            << QByteArray("[general]\r\nPort=1\r\nPort=2\r\n[general]\r\nPort=3\r\n") << "" << "1";
        QTest::newRow("comment is no key") << QByteArray("[general]\r\n;Port=1\r\n#Path=/x\r\n") << "" << "8080";
        // One pair of quotes is taken off and its content kept as it is. The empty quotes give an
        // empty port, not 8080: the default stands in for a missing key, not for an empty value.
        QTest::newRow("quotes keep blanks")
            << QByteArray("[general]\r\nPath = \" /srv/a \" \r\nPort=\"\"\r\n") << " /srv/a " << "";
        QTest::newRow("Chinese folder")
            << QByteArray("[general]\r\nPath=/home/李/共享 文件\r\nPort=8080\r\n") << "/home/李/共享 文件" << "8080";
    }

    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, path);
        QFETCH(QString, port);
        QTemporaryDir folder;
        const QString file = folder.filePath("config.ini");
        // Without this step the reader gets the path of a file that does not exist.
        if (content != "<none>") {
            WriteFileBytes(file, content);
        }
        const LauncherSettings settings = ReadLauncherSettings(file);
        QCOMPARE(settings.path, path);
        QCOMPARE(settings.port, port);
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("before");  // "<none>": no file yet
        QTest::addColumn<QByteArray>("after");   // with Path=/srv/共享 and Port=8081
        QTest::newRow("new file") << QByteArray("<none>")
                                  << QByteArray("[general]\r\nPath=/srv/共享\r\nPort=8081\r\n");
        // The header keeps its spelling and the keys their order, but both key lines are rewritten
        // whole: "PATH = /old" becomes "Path=" with the new value. The Path under [last] shows
        // that the replacing stops where the section ends.
        QTest::newRow("values replaced in place, the rest kept")
            << QByteArray("; made by hand\r\n[first]\r\nKey=1\r\n\r\n[General]\r\nport=1\r\nOther=x\r\n"
                          "PATH = /old\r\n\r\n[last]\r\nPath=/not/this\r\n")
            << QByteArray("; made by hand\r\n[first]\r\nKey=1\r\n\r\n[General]\r\nPort=8081\r\nOther=x\r\n"
                          "Path=/srv/共享\r\n\r\n[last]\r\nPath=/not/this\r\n");
        // The keys go in before the blank line, which therefore still separates the section from
        // [next].
        QTest::newRow("missing keys added after the section's last line")
            << QByteArray("[general]\r\nOther=x\r\n\r\n[next]\r\nA=1\r\n")
            << QByteArray("[general]\r\nOther=x\r\nPath=/srv/共享\r\nPort=8081\r\n\r\n[next]\r\nA=1\r\n");
        QTest::newRow("missing section added at the end")
            << QByteArray("[other]\r\nA=1\r\n")
            << QByteArray("[other]\r\nA=1\r\n\r\n[general]\r\nPath=/srv/共享\r\nPort=8081\r\n");
        // The last line, y=2, has no line end and gains one. Port is missing, so it follows Keep,
        // the last line of its section.
        QTest::newRow("LF and byte-order mark become CR LF without mark")
            << QByteArray("\xEF\xBB\xBF[general]\nPath=/old\nKeep=\xE4\xB8\xAD\n[x]\ny=2")
            << QByteArray("[general]\r\nPath=/srv/共享\r\nKeep=\xE4\xB8\xAD\r\nPort=8081\r\n[x]\r\ny=2\r\n");
    }

    void writing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir folder;
        const QString file = folder.filePath("config.ini");
        if (before != "<none>") {
            WriteFileBytes(file, before);
        }
        QString error;
        QVERIFY(WriteLauncherSettings(file, {"/srv/共享", "8081"}, &error));
        QCOMPARE(ReadFileBytes(file), after);
        const LauncherSettings back = ReadLauncherSettings(file);
        QCOMPARE(back.path, QString("/srv/共享"));
        QCOMPARE(back.port, QString("8081"));
    }

    // Whatever the boxes hold (but line breaks), it is read back as written, and every other
    // line of the file stays as it was.
    void valuesReadBackAsWritten_data()
    {
        QTest::addColumn<QByteArray>("before");  // "<none>": no file yet
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("after");
        // A bare tab would be trimmed as a blank on reading, so it is quoted, while an empty port
        // needs no quotes. The line "y" is neither key nor section and is still kept.
        QTest::newRow("a tab for a folder")
            << QByteArray("y") << "\t" << "" << QByteArray("y\r\n\r\n[general]\r\nPath=\"\t\"\r\nPort=\r\n");
        QTest::newRow("blanks at the ends")
            << QByteArray("[general]\r\nPath=/old\r\n") << " /srv/a b " << " 80"
            << QByteArray("[general]\r\nPath=\" /srv/a b \"\r\nPort=\" 80\"\r\n");
        // Quoting has to cover blanks outside ASCII as well, since the reader would trim this one
        // too.
        QTest::newRow("ideographic blank at the end")
            << QByteArray("<none>") << "/srv/共享\u3000" << "8080"
            << QByteArray("[general]\r\nPath=\"/srv/共享\u3000\"\r\nPort=8080\r\n");
        // The reader takes off one pair, so a value with quotes of its own gets a second pair
        // around it and comes back with the first.
        QTest::newRow("a folder in quotes")
            << QByteArray("<none>") << "\"/srv/x\"" << "8080"
            << QByteArray("[general]\r\nPath=\"\"/srv/x\"\"\r\nPort=8080\r\n");
        // A single quote is not a pair, so it is written bare and read back unchanged; "8" in
        // quotes is a pair and gets another.
        QTest::newRow("one quote") << QByteArray("<none>") << "\"" << "\"8\""
                                   << QByteArray("[general]\r\nPath=\"\r\nPort=\"\"8\"\"\r\n");
        // Decoding this line and encoding it again would replace the byte \xa6, so the kept lines
        // must be handled as bytes.
        QTest::newRow("lines that are not UTF-8 kept")
            << QByteArray("\xa6x") << "" << "" << QByteArray("\xa6x\r\n\r\n[general]\r\nPath=\r\nPort=\r\n");
        QTest::newRow("not UTF-8 in the section kept")
            << QByteArray("[general]\nNote=caf\xe9\nPath=/old\n") << "/new" << "1"
            << QByteArray("[general]\r\nNote=caf\xe9\r\nPath=/new\r\nPort=1\r\n");
        // Both marks go. The file already ends in blank lines, so no further one is put before the
        // new section.
        QTest::newRow("two byte-order marks")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\n\n\n\xff\n\n\n\n\n") << "\x13" << ""
            << QByteArray("\r\n\r\n\r\n\xff\r\n\r\n\r\n\r\n\r\n[general]\r\nPath=\x13\r\nPort=\r\n");
        // The mark is on the second line, so that line is no section header: its Path=/old belongs
        // to [x] and stays, and a new section is added.
        QTest::newRow("a mark inside is no mark")
            << QByteArray("[x]\r\n\xEF\xBB\xBF[general]\r\nPath=/old\r\n") << "/new" << "1"
            << QByteArray("[x]\r\n\xEF\xBB\xBF[general]\r\nPath=/old\r\n\r\n[general]\r\nPath=/new\r\nPort=1\r\n");
        // Were only one mark removed, [general] would not be recognised and a second section would
        // be added, as in the row above.
        QTest::newRow("two byte-order marks before the section")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[general]\r\nPath=/old\r\n") << "/new" << "8080"
            << QByteArray("[general]\r\nPath=/new\r\nPort=8080\r\n");
    }

    void valuesReadBackAsWritten()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, path);
        QFETCH(QString, port);
        QFETCH(QByteArray, after);
        QTemporaryDir folder;
        const QString file = folder.filePath("config.ini");
        if (before != "<none>") {
            WriteFileBytes(file, before);
        }
        QString error;
        QVERIFY2(WriteLauncherSettings(file, {path, port}, &error), qPrintable(error));
        QCOMPARE(ReadFileBytes(file), after);
        const LauncherSettings back = ReadLauncherSettings(file);
        QCOMPARE(back.path, path);
        QCOMPARE(back.port, port);
    }

    void writingCreatesTheFolder()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("config/velmora/config.ini");
        QString error;
        QVERIFY2(WriteLauncherSettings(file, {"/srv", "80"}, &error), qPrintable(error));
        QCOMPARE(ReadFileBytes(file), QByteArray("[general]\r\nPath=/srv\r\nPort=80\r\n"));
    }

    void failuresLeaveTheFileAlone_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("folder is a file") << "/srv" << true;
        // Written out, this value would make two lines, the second of them a Port key of its own,
        // so it has to be refused.
        QTest::newRow("line break in the folder") << "/srv/a\nPort=1" << false;
        QTest::newRow("carriage return in the folder") << "/srv/a\r" << false;
    }

    void failuresLeaveTheFileAlone()
    {
        QFETCH(QString, path);
        QFETCH(bool, folderIsAFile);
        QTemporaryDir folder;
        QString file = folder.filePath("config.ini");
        const QByteArray before("[general]\r\nPath=/old\r\nPort=1\r\n");
        WriteFileBytes(file, before);
        if (folderIsAFile) {
            // The parent of this path is a regular file, so the folder cannot be made whatever
            // rights the user has.
            file += "/config.ini";
        }
        QString error;
        QVERIFY(!WriteLauncherSettings(file, {path, "80"}, &error));
        QVERIFY2(error.contains(file), qPrintable(error));
        // Reads the first file by its own path, since `file` may now point below it.
        QCOMPARE(ReadFileBytes(folder.filePath("config.ini")), before);
    }
};

QTEST_MAIN(ConfigFileTest)
#include "config_file_test.moc"
