// The folder context-menu entries, written into and removed from a temporary data folder, and
// the GNOME Files script run for real with hostile folder names.

#include "launcher/qt/context_menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Each test writes or removes the menu entries below a temporary folder that init() announces
// through XDG_DATA_HOME and HOME, and cleanup() puts both variables back. The results are examined
// in three ways: KeyValue picks single values out of the entry files, LaunchArguments treats an
// Exec line as a file manager would, and a QProcess runs the script itself. FileNames lists whole
// folders, so that a leftover file or a lost file of the user's is noticed as well. The paths
// below are relative, so they serve under either variable.
const QString kServiceMenu = QStringLiteral("kio/servicemenus/velmora.desktop");
const QString kNemoAction = QStringLiteral("nemo/actions/velmora.nemo_action");
const QString kScripts = QStringLiteral("nautilus/scripts");

// A file that cannot be opened gives a null string, so a missing entry shows in the caller's
// comparison with the expected content.
QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// A failed check in here marks the running test as failed but returns from this helper only; the
// caller goes on. The checks need a function that returns void.
void WriteText(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    // The result needs no check: if the folder is missing, the open below fails.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Set after the content is written, so that a file can also be made read-only.
    QVERIFY(file.setPermissions(permissions));
}

// The raw value of `key` in `group` of a desktop-entry style file.
QString KeyValue(const QString& text, const QString& group, const QString& key)
{
    // Empty until the first header, so lines before it belong to no named group.
    QString current;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            // Drops the two brackets: "[Nemo Action]" has 13 characters, and the 11 from index 1
            // are the name.
            current = line.mid(1, line.size() - 2);
        } else if (current == group && line.startsWith(key + u'=')) {
            // The key must be followed directly by "=", so a translated key such as Name[de] is
            // not taken for Name. The first match wins.
            return line.mid(key.size() + 1);
        }
    }
    return QString();
}

// What a file manager makes of an Exec value when it starts it for `folder`: the key-file escapes
// undone, the arguments split by the Desktop Entry quoting rules, then `fieldCode` replaced by
// the folder and "%%" by "%". Empty when the value breaks those rules.
QStringList LaunchArguments(const QString& value, QChar fieldCode, const QString& folder)
{
    // The key-file escapes come off first, because the quoting rules apply to the value they
    // yield. Two backslashes and a $ in the file become one backslash and a $ here, and the next
    // pass makes that a plain $ inside quotes.
    QString exec;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            exec += value[i];
            continue;
        }
        // A backslash at the very end escapes nothing, so the value is broken.
        if (++i == value.size()) {
            return {};
        }
        const QChar c = value[i];
        // An unknown escape appends a null character, which the check below finds and turns into a
        // refusal.
        exec += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t')
              : c == u'r' ? QChar(u'\r') : c == u'\\' ? QChar(u'\\') : QChar();
        if (exec.back().isNull()) {
            return {};
        }
    }

    // Second pass: splits at spaces outside quotes and undoes the escapes inside them.
    QStringList quoted;
    QString argument;
    bool inQuotes = false;
    // Tells an empty quoted argument, which counts, from a run of spaces, which yields none.
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                // The closing quote does not end the argument; a space or the end of the value
                // does.
                inQuotes = false;
            } else if (c == u'\\') {
                // Steps past the backslash, and checks the end before it reads the character.
                // Inside quotes only the four characters listed may be escaped.
                if (++i == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i])) {
                    return {};
                }
                argument += exec[i];
            } else {
                argument += c;
            }
        } else if (c == u' ') {
            if (started) {
                quoted.append(argument);
            }
            argument.clear();
            started = false;
        } else if (c == u'"') {
            inQuotes = true;
            started = true;
        } else if (QStringLiteral("\\`$'<>~|&;*?#()\t\n").contains(c)) {
            return {};  // reserved outside quotes
        } else {
            argument += c;
            started = true;
        }
    }
    // A quote that was never closed makes the whole value invalid.
    if (inQuotes) {
        return {};
    }
    // The last argument has no space after it, so it is added here.
    if (started) {
        quoted.append(argument);
    }

    // Field codes are replaced only after the splitting, so a folder such as "/srv/My Share" stays
    // one argument in spite of its space.
    QStringList arguments;
    for (const QString& part : quoted) {
        QString expanded;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] != u'%') {
                expanded += part[i];
            } else if (i + 1 < part.size() && part[i + 1] == u'%') {
                expanded += u'%';
                // Skips the second character of the pair, so "%%f" gives "%f" and not a percent
                // sign followed by the folder.
                ++i;
            } else if (i + 1 < part.size() && part[i + 1] == fieldCode) {
                expanded += folder;
                ++i;
            } else {
                // A single % or another field code is refused, so a launcher path whose % was not
                // doubled fails the test.
                return {};
            }
        }
        arguments.append(expanded);
    }
    return arguments;
}

QStringList FileNames(const QString& folder)
{
    // Hidden and system entries are included so that a temporary file with a leading dot is seen.
    // Sorting by name lets callers compare the list as it is; a folder that does not exist gives
    // an empty one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

constexpr QFileDevice::Permissions kScriptPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

// Qt Test calls init() and cleanup() around every test, and around each row of those with a table,
// so no row sees the files of another.
class ContextMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesTheThreeEntriesInTheVerbGiven_data();
    void writesTheThreeEntriesInTheVerbGiven();
    void execLinesStartTheLauncherWithTheFolder();
    void filesScriptHandsOverTheFolderAsOneArgument_data();
    void filesScriptHandsOverTheFolderAsOneArgument();
    void rewritingInTheOtherLanguageReplacesTheEntries();
    void removeDeletesOurEntriesOnly();
    void removeWithNothingThereSucceeds();
    void dataFolderDefaultsToHomeWhenUnsetOrRelative_data();
    void dataFolderDefaultsToHomeWhenUnsetOrRelative();
    void writeFailuresAreReported_data();
    void writeFailuresAreReported();
    void refusedArgumentsWriteNothing_data();
    void refusedArgumentsWriteNothing();
    void removeFailureIsReported();

private:
    // Joins paths only and does not follow XDG_DATA_HOME, so a test that changes the variable has
    // to build its own paths.
    QString DataPath(const QString& relative) const { return data_ + u'/' + relative; }

    // Held by pointer so that each run can have a new folder and cleanup() can delete it at a set
    // moment.
    std::unique_ptr<QTemporaryDir> temp_;
    QString data_;
    QString home_;
    // What the variables held before init(), for cleanup() to put back.
    QByteArray savedDataHome_;
    QByteArray savedHome_;
};

void ContextMenuTest::init()
{
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // Only the names are set: neither folder is created. The code under test has to make what it
    // needs, and tests can check that it made nothing.
    data_ = temp_->filePath(QStringLiteral("data"));
    home_ = temp_->filePath(QStringLiteral("home"));
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    savedHome_ = qgetenv("HOME");
    // Must come after both values are saved, or cleanup() would restore the temporary paths.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
    qputenv("HOME", QFile::encodeName(home_));
}

void ContextMenuTest::cleanup()
{
    qputenv("XDG_DATA_HOME", savedDataHome_);
    qputenv("HOME", savedHome_);
    // Deletes the folder and what the test left in it, once the environment no longer points
    // there.
    temp_.reset();
}

void ContextMenuTest::writesTheThreeEntriesInTheVerbGiven_data()
{
    QTest::addColumn<QString>("verb");
    QTest::newRow("English") << QStringLiteral("Velmora");
    // This verb has a blank and characters outside ASCII, and it also has to work as the file name
    // of the script.
    QTest::newRow("Chinese") << QStringLiteral("启动 Velmora");
}

void ContextMenuTest::writesTheThreeEntriesInTheVerbGiven()
{
    QFETCH(QString, verb);
    // A text that success must clear; starting from an empty string would not show that.
    QString error = QStringLiteral("untouched");
    QVERIFY(WriteFolderMenuEntries(verb, QStringLiteral("/opt/velmora/bin/velmora"), &error));
    QCOMPARE(error, QString());

    const QString serviceMenu = ReadText(DataPath(kServiceMenu));
    QCOMPARE(KeyValue(serviceMenu, "Desktop Entry", "Type"), QStringLiteral("Service"));
    QCOMPARE(KeyValue(serviceMenu, "Desktop Entry", "MimeType"), QStringLiteral("inode/directory;"));
    // Names the action whose group, "Desktop Action velmora", is read next. The two have to agree
    // or KDE finds no action.
    QCOMPARE(KeyValue(serviceMenu, "Desktop Entry", "Actions"), QStringLiteral("velmora;"));
    QCOMPARE(KeyValue(serviceMenu, "Desktop Action velmora", "Name"), verb);
    QCOMPARE(KeyValue(serviceMenu, "Desktop Action velmora", "Icon"), QStringLiteral("velmora"));

    const QString nemoAction = ReadText(DataPath(kNemoAction));
    QCOMPARE(KeyValue(nemoAction, "Nemo Action", "Name"), verb);
    // Nemo shows the action only when a single item is selected.
    QCOMPARE(KeyValue(nemoAction, "Nemo Action", "Selection"), QStringLiteral("s"));
    QCOMPARE(KeyValue(nemoAction, "Nemo Action", "Extensions"), QStringLiteral("dir;"));
    QCOMPARE(KeyValue(nemoAction, "Nemo Action", "Quote"), QStringLiteral("double"));

    // The script is named by the verb; nothing else (no temporary file) is left in the folders.
    QCOMPARE(FileNames(DataPath(kScripts)), QStringList{verb});
    QCOMPARE(FileNames(DataPath("kio/servicemenus")), QStringList{"velmora.desktop"});
    QCOMPARE(FileNames(DataPath("nemo/actions")), QStringList{"velmora.nemo_action"});
    // The system looks for the interpreter in the first bytes of the file, so nothing may come
    // before this line.
    QVERIFY(ReadText(DataPath(kScripts + u'/' + verb)).startsWith(QStringLiteral("#!/bin/sh\n")));

    // KDE and GNOME Files ignore entries that are not executable.
    QVERIFY(QFileInfo(DataPath(kServiceMenu)).permissions().testFlag(QFileDevice::ExeOwner));
    QVERIFY(QFileInfo(DataPath(kScripts + u'/' + verb)).permissions().testFlag(QFileDevice::ExeOwner));

    // An application entry for folders could become the default opener of every folder.
    QVERIFY(!QFileInfo::exists(DataPath("applications")));
}

void ContextMenuTest::execLinesStartTheLauncherWithTheFolder()
{
    // Holds what each layer treats specially: blanks, quotes, $, a backtick and a backslash for
    // the quoting, % for the field codes, and the backslash again for the key file. The path comes
    // back whole only if every layer was escaped in the right order.
    const QString launcher = QStringLiteral("/opt/my apps/100% \"sure\" $HOME `id` it's\\here/velmora");
    const QString folder = QStringLiteral("/srv/My Share");
    QString error;
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("Velmora"), launcher, &error));

    const QString kdeExec = KeyValue(ReadText(DataPath(kServiceMenu)), "Desktop Action velmora", "Exec");
    // The KDE entry uses %f and the Nemo one %F. LaunchArguments refuses any other code, so a
    // mix-up gives an empty list.
    QCOMPARE(LaunchArguments(kdeExec, u'f', folder), (QStringList{launcher, folder}));
    const QString nemoExec = KeyValue(ReadText(DataPath(kNemoAction)), "Nemo Action", "Exec");
    QCOMPARE(LaunchArguments(nemoExec, u'F', folder), (QStringList{launcher, folder}));
}

void ContextMenuTest::filesScriptHandsOverTheFolderAsOneArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // "VIEW" stands for the folder in view

    // If a shell evaluated this name, touch would create "pwned" in its working directory, which
    // the test looks for at the end.
    const QString hostile = QStringLiteral("$(touch pwned) `touch pwned`; 'q' \"dq\" a\\b 100%");
    QTest::newRow("absolute path with shell syntax") << QStringList{"/srv/" + hostile} << "/srv/" + hostile;
    QTest::newRow("name relative to the folder in view") << QStringList{hostile} << "VIEW/" + hostile;
    // The folder put in front also stops the launcher from reading the name as an option.
    QTest::newRow("name that looks like an option") << QStringList{"-platform"} << "VIEW/-platform";
    QTest::newRow("nothing chosen: the folder in view") << QStringList{} << "VIEW";
    // It has no leading slash, yet it must not be taken for a name relative to the folder in view.
    QTest::newRow("remote folder") << QStringList{"sftp://host/share"} << "sftp://host/share";
    QTest::newRow("several chosen: the first") << QStringList{"one", "two"} << "VIEW/one";
}

void ContextMenuTest::filesScriptHandsOverTheFolderAsOneArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    // A stand-in launcher at an awkward path records the arguments it gets, NUL-separated.
    const QString launcher = temp_->filePath(QStringLiteral("bin 100% 'q' \"dq\" $HOME/velmora"));
    // printf repeats its format for each argument, so every one is ended by a NUL, a character
    // that no argument can contain.
    WriteText(launcher, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$VELMORA_TEST_ARGUMENTS\"\n",
              kScriptPermissions);
    QString error;
    QVERIFY2(WriteFolderMenuEntries(QStringLiteral("Velmora"), launcher, &error), qPrintable(error));

    const QString view = temp_->filePath(QStringLiteral("view folder"));
    QVERIFY(QDir().mkpath(view));
    const QString record = temp_->filePath(QStringLiteral("arguments"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TEST_ARGUMENTS"), record);
    // A script that relied on this value would report the temporary folder instead of the one in
    // view.
    environment.insert(QStringLiteral("PWD"), temp_->path());  // inherited from the file manager, stale

    QProcess script;
    script.setProcessEnvironment(environment);
    // The working directory tells the script which folder is in view, so names relative to it can
    // be completed.
    script.setWorkingDirectory(view);
    script.start(DataPath(kScripts + QStringLiteral("/Velmora")), arguments);
    QVERIFY(script.waitForFinished());
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QCOMPARE(script.exitCode(), 0);

    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The record ends in a NUL, which would give an empty last part; it is skipped.
    const QStringList received = QString::fromUtf8(recorded.readAll()).split(QChar(0), Qt::SkipEmptyParts);
    // One element is expected even where two names were chosen. VIEW is filled in here because the
    // temporary path is not known when the table is made.
    QCOMPARE(received, QStringList{QString(expected).replace(QStringLiteral("VIEW"), view)});
    QVERIFY(!QFileInfo::exists(view + QStringLiteral("/pwned")));
}

void ContextMenuTest::rewritingInTheOtherLanguageReplacesTheEntries()
{
    // A script of the user's in the same folder, which both writes must leave alone.
    WriteText(DataPath(kScripts + QStringLiteral("/Own script")), "#!/bin/sh\necho own\n", kScriptPermissions);
    QString error;
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("Velmora"), QStringLiteral("/old/velmora"), &error));
    // The script is named by its verb, so this write does not overwrite the first script and has
    // to delete it. The other two entries have fixed names and are replaced in place.
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("启动 Velmora"), QStringLiteral("/new/velmora"), &error));

    QCOMPARE(FileNames(DataPath(kScripts)), (QStringList{"Own script", "启动 Velmora"}));
    const QString serviceMenu = ReadText(DataPath(kServiceMenu));
    QCOMPARE(KeyValue(serviceMenu, "Desktop Action velmora", "Name"), QStringLiteral("启动 Velmora"));
    QVERIFY(!serviceMenu.contains(QStringLiteral("/old/")));
    QVERIFY(!ReadText(DataPath(kNemoAction)).contains(QStringLiteral("/old/")));
}

void ContextMenuTest::removeDeletesOurEntriesOnly()
{
    QString error;
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("启动 Velmora"), QStringLiteral("/opt/velmora"), &error));
    // Has the name that our script bears under the English verb, so a removal that went by known
    // names would delete it.
    WriteText(DataPath(kScripts + QStringLiteral("/Velmora")), "#!/bin/sh\necho own\n", kScriptPermissions);
    WriteText(DataPath(QStringLiteral("kio/servicemenus/other.desktop")), "[Desktop Entry]\n",
              kScriptPermissions);

    error = QStringLiteral("untouched");
    QVERIFY(RemoveFolderMenuEntries(&error));
    QCOMPARE(error, QString());
    QCOMPARE(FileNames(DataPath(kScripts)), QStringList{"Velmora"});  // the user's own, same name
    QCOMPARE(FileNames(DataPath("kio/servicemenus")), QStringList{"other.desktop"});
    QCOMPARE(FileNames(DataPath("nemo/actions")), QStringList{});
}

void ContextMenuTest::removeWithNothingThereSucceeds()
{
    QString error = QStringLiteral("untouched");
    QVERIFY(RemoveFolderMenuEntries(&error));
    QCOMPARE(error, QString());
    // Removing must not create the data folder on its way.
    QVERIFY(!QFileInfo::exists(data_));
}

void ContextMenuTest::dataFolderDefaultsToHomeWhenUnsetOrRelative_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::newRow("unset") << QByteArray();
    // The XDG rules have relative paths ignored, so the default under HOME applies, as for an
    // unset variable.
    QTest::newRow("relative") << QByteArray("relative/data");
}

void ContextMenuTest::dataFolderDefaultsToHomeWhenUnsetOrRelative()
{
    QFETCH(QByteArray, dataHome);
    if (dataHome.isEmpty()) {
        // Overrides what init() set for this row; cleanup() restores the saved value afterwards.
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", dataHome);
    }
    const QString share = home_ + QStringLiteral("/.local/share/");
    QString error;
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("Velmora"), QStringLiteral("/opt/velmora"), &error));
    QVERIFY(QFileInfo::exists(share + kServiceMenu));
    QVERIFY(QFileInfo::exists(share + kNemoAction));
    QVERIFY(QFileInfo::exists(share + kScripts + QStringLiteral("/Velmora")));

    // Removal has to arrive at the same default folder as writing did, or the entries would stay
    // behind.
    QVERIFY(RemoveFolderMenuEntries(&error));
    QVERIFY(!QFileInfo::exists(share + kServiceMenu));
    QVERIFY(!QFileInfo::exists(share + kNemoAction));
    QVERIFY(!QFileInfo::exists(share + kScripts + QStringLiteral("/Velmora")));
}

void ContextMenuTest::writeFailuresAreReported_data()
{
    // Everything runs as root, so the failures come from files where folders belong, not from
    // permissions.
    QTest::addColumn<QString>("blockingFile");  // relative to the temporary folder
    QTest::addColumn<QStringList>("failed");    // folders of the entries named in the error
    QTest::addColumn<QStringList>("written");   // entries written all the same

    // With a file in place of the data folder none of the three folders can be made, so all three
    // are reported.
    QTest::newRow("data folder is a regular file")
        << QStringLiteral("data") << QStringList{"kio/servicemenus", kScripts, "nemo/actions"}
        << QStringList{};
    QTest::newRow("a file where the scripts folder belongs")
        << QStringLiteral("data/nautilus/scripts") << QStringList{kScripts}
        << QStringList{kServiceMenu, kNemoAction};
    QTest::newRow("a file where the Nemo folder belongs")
        << QStringLiteral("data/nemo/actions") << QStringList{"nemo/actions"}
        << QStringList{kServiceMenu, kScripts + QStringLiteral("/Velmora")};
}

void ContextMenuTest::writeFailuresAreReported()
{
    QFETCH(QString, blockingFile);
    QFETCH(QStringList, failed);
    QFETCH(QStringList, written);
    // Creates the folders above the blocking file too, such as data/nautilus for the second row.
    WriteText(temp_->filePath(blockingFile), "not a folder", QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QString error;
    QVERIFY(!WriteFolderMenuEntries(QStringLiteral("Velmora"), QStringLiteral("/opt/velmora"), &error));
    for (const QString& folder : failed) {
        QVERIFY2(error.contains(DataPath(folder)), qPrintable(error));
    }
    // The error has one line per failed entry and no line break at the end: three failures give
    // two breaks, and 2 + 1 = 3.
    QCOMPARE(error.count(u'\n') + 1, failed.size());
    // One failure must not stop the others: these entries exist although the call returned false.
    for (const QString& entry : written) {
        QVERIFY2(QFileInfo(DataPath(entry)).isFile(), qPrintable(entry));
    }
}

void ContextMenuTest::refusedArgumentsWriteNothing_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("launcher");
    // The verb becomes a file name in the scripts folder, which rules out an empty text, a slash
    // and "..".
    QTest::newRow("empty verb") << QString() << QStringLiteral("/opt/velmora");
    QTest::newRow("verb with a slash") << QStringLiteral("Start/Stop") << QStringLiteral("/opt/velmora");
    QTest::newRow("verb naming the parent folder") << QStringLiteral("..") << QStringLiteral("/opt/velmora");
    // File managers start the entries from a folder of their own choosing, where a relative path
    // would not lead to the launcher.
    QTest::newRow("relative launcher path") << QStringLiteral("Velmora") << QStringLiteral("velmora");
}

void ContextMenuTest::refusedArgumentsWriteNothing()
{
    QFETCH(QString, verb);
    QFETCH(QString, launcher);
    QString error;
    QVERIFY(!WriteFolderMenuEntries(verb, launcher, &error));
    QVERIFY(!error.isEmpty());
    // Shows that the arguments are checked before the first folder is created.
    QVERIFY(!QFileInfo::exists(data_));
}

void ContextMenuTest::removeFailureIsReported()
{
    QString error;
    QVERIFY(WriteFolderMenuEntries(QStringLiteral("Velmora"), QStringLiteral("/opt/velmora"), &error));
    // A non-empty folder in place of the Nemo action cannot be removed as a file.
    QVERIFY(QFile::remove(DataPath(kNemoAction)));
    // Turns the path of the entry into a folder, because WriteText creates the parents of
    // "inside".
    WriteText(DataPath(kNemoAction + QStringLiteral("/inside")), "", QFileDevice::ReadOwner);

    QVERIFY(!RemoveFolderMenuEntries(&error));
    QVERIFY2(error.contains(DataPath(kNemoAction)), qPrintable(error));
    // The removal goes on after a failure: the other two entries are gone although the call
    // returned false.
    QVERIFY(!QFileInfo::exists(DataPath(kServiceMenu)));
    QCOMPARE(FileNames(DataPath(kScripts)), QStringList{});
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(ContextMenuTest)
#include "context_menu_test.moc"
