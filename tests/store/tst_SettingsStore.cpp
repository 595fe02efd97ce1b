// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "FailingFileIo.h"
#include "NoAppError.h"
#include "core/EntryText.h"
#include "core/StoredList.h"
#include "settings/DurableFile.h"
#include "settings/SettingsStore.h"
#include "system/AppError.h"
#include "system/IntegerText.h"

namespace {

// The key path without its root; tests that write a file by hand put HKEY_CURRENT_USER in front of
// it.
const QByteArray kKey = "Software\\Orvendale\\Tapestrel";

// Creates the missing folders too. A failed QVERIFY in here leaves just this helper, so the
// calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened apart from one that is there but empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden brings in the temporary files that start with a dot, and System the FIFOs, sockets and
// dangling links. Folders are not listed, so a test that puts a folder at the settings path must
// check it in another way.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Returns the message of the AppError that the call throws, or an empty string if it throws none.
// Tests use the empty result for "no error"; an exception of another type passes through.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

// Gives the permission bits, with the set-id and sticky bits, of what the path leads to after
// following links. A failed stat gives -1, which equals no mode a test expects.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The settings store on a real file system.
class TestSettingsStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_file;

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no run sees
    // the files of the one before. The folder of m_file is deliberately left out, which makes the
    // first open of a store create it.
    void init()
    {
        QVERIFY(m_tmp.isValid());
        QDir(m_tmp.path()).removeRecursively();
        QDir().mkpath(m_tmp.path());
        m_file = m_tmp.path() + QStringLiteral("/config/Orvendale/Tapestrel.reg");
    }

    // These rows work on strings alone and touch no file. The slash at the end of "/x/cfg/" must
    // not be doubled in the result, and a relative value is passed over for the .config folder in
    // the home folder, just as an empty one is.
    void locatesTheFile_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << "/x/cfg/"
                             << "/x/cfg/Orvendale/Tapestrel.reg";
        QTest::newRow("unset or empty") << ""
                                        << "/home/ana/.config/Orvendale/Tapestrel.reg";
        QTest::newRow("relative") << "cfg"
                                  << "/home/ana/.config/Orvendale/Tapestrel.reg";
    }

    void locatesTheFile()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QCOMPARE(settingsFilePath(xdg, QStringLiteral("/home/ana")), expected);
    }

    void firstStartCreatesTheKey()
    {
        {
            SettingsStore store(m_file, kKey);
            // Nothing is stored yet, so each read gives the default passed with it. None of these
            // calls commits; the file checked below therefore comes from opening the store.
            QCOMPARE(store.readInteger("", "Interval", 300), 300);
            QCOMPARE(store.readInteger("EditDialog", "Preview", 1), 1);
            QCOMPARE(store.readText("", "Enabled", "d"), QByteArray("d"));
            QVERIFY(store.readSectionValues("List").isEmpty());
            QVERIFY(store.unreadableMessage().isEmpty());
        }
        QCOMPARE(readFile(m_file),
            QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n"));
        // The file and the folder made for it are open to their owner alone.
        QCOMPARE(modeOf(m_file), 0600);
        QCOMPARE(modeOf(QFileInfo(m_file).absolutePath()), 0700);
    }

    // A stored text that is no integer gives the default and not an error, by the same rules as
    // strToIntDef(): "42 " fails for its trailing space. Names are matched without regard to case,
    // so INTERVAL answers for Interval.
    void readsIntegersWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("\"Interval\"=\"42\"") << 42;
        QTest::newRow("negative") << QByteArray("\"Interval\"=\"-3\"") << -3;
        QTest::newRow("hex") << QByteArray("\"Interval\"=\"$10\"") << 16;
        QTest::newRow("not integer") << QByteArray("\"Interval\"=\"abc\"") << 300;
        QTest::newRow("trailing space") << QByteArray("\"Interval\"=\"42 \"") << 300;
        QTest::newRow("empty") << QByteArray("\"Interval\"=\"\"") << 300;
        QTest::newRow("other case of the name") << QByteArray("\"INTERVAL\"=\"7\"") << 7;
        QTest::newRow("missing") << QByteArray("\"Other\"=\"7\"") << 300;
    }

    void readsIntegersWithDefaults()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        writeFile(m_file, "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey + "]\n" + stored + "\n");
        SettingsStore store(m_file, kKey);
        QCOMPARE(store.readInteger("", "Interval", 300), expected);
    }

    // Values of a kind other than text leave the file readable as a whole; the error comes when
    // such a value is asked for. The default does not hide it, which differs from a text that is
    // merely no integer.
    void otherKindsAreInvalidDataType()
    {
        writeFile(m_file,
            "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey
                + "]\n\"Enabled\"=dword:00000001\n"
                  "[HKEY_CURRENT_USER\\"
                + kKey + "\\List]\n\"0\"=\"1,/a!A\"\n\"1\"=hex(2):41,00\n");
        SettingsStore store(m_file, kKey);
        QCOMPARE(errorOf([&] { store.readInteger("", "Enabled", 1); }), "Invalid data type for 'Enabled'");
        QCOMPARE(errorOf([&] { store.readText("", "Enabled", ""); }), "Invalid data type for 'Enabled'");
        // "0" is a good entry, but the dump fails on "1" as a whole, so a caller does not get a
        // partial list.
        QCOMPARE(errorOf([&] { store.readSectionValues("List"); }), "Invalid data type for '1'");
        QVERIFY(store.unreadableMessage().isEmpty());
    }

    void savedListComesBackInOrder()
    {
        QList<TWallpaperItem> items;
        // The names end in the characters that separate the parts of a stored entry, to show that
        // a name can hold them and still come back. Fifty entries also show that the order is the
        // written one: sorted as text, "10" would come before "2".
        for (int i = 0; i < 50; ++i)
            items.append({ "name " + QByteArray::number(i) + ",!=", "/p/" + QByteArray::number(i) + ".jpg",
                TWallpaperStyle(i % 3) });
        {
            SettingsStore store(m_file, kKey);
            store.writeInteger("", "Current", -1);
            store.eraseSection("List");
            for (int i = 0; i < items.size(); ++i)
                store.writeText("List", intToStr(i), entryText(items[i]));
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        // A second store reads the file again, so the checks below are on what reached the disk
        // and not on what the first store held in memory.
        SettingsStore store(m_file, kKey);
        const QByteArrayList lines = store.readSectionValues("List");
        QCOMPARE(lines.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            const TWallpaperItem back = parseEntryLine(lines[i]);
            QCOMPARE(back.Name, items[i].Name);
            QCOMPARE(back.FileName, items[i].FileName);
            QCOMPARE(back.Style, items[i].Style);
        }
        QCOMPARE(store.readInteger("", "Current", 0), -1);
        // Integers are stored as text, so the same value can be read either way.
        QCOMPARE(store.readText("", "Current", ""), QByteArray("-1"));
    }

    void sectionValuesAreNameEqualsText()
    {
        writeFile(m_file,
            "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey
                + "\\List]\n"
                  "\"z\"=\"0,/z!Z\"\n\"0\"=\"0,/a!A\"\n\"empty\"=\"\"\n\"a=3,/b\"=\"2,/q!Q\"\n@=\"1,/"
                  "d!D\"\n");
        SettingsStore store(m_file, kKey);
        // File order, whatever the names; empty texts give no line; "=" in a name shifts the split.
        QCOMPARE(store.readSectionValues("List"),
            QByteArrayList({ "z=0,/z!Z", "0=0,/a!A", "a=3,/b=2,/q!Q", "=1,/d!D" }));
        // The first "=" ends the name at "a", so 3 is taken for the style and the file name runs
        // from there to the "!". The real file, /q, is swallowed into "/b=2,/q".
        QCOMPARE(parseEntryLine("a=3,/b=2,/q!Q").FileName, QByteArray("/b=2,/q"));
        QVERIFY(store.readSectionValues("Missing").isEmpty());
    }

    // Erasing takes the subkey with its values and the keys below it, here Deeper. Since nothing
    // is written to List afterwards, no empty header is left behind, while Control Panel\Desktop,
    // which belongs to another key, is written back as it was.
    void savingAnEmptyListRemovesTheSubkey()
    {
        writeFile(m_file,
            "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey
                + "]\n\"Current\"=\"2\"\n"
                  "[HKEY_CURRENT_USER\\"
                + kKey
                + "\\List]\n\"0\"=\"0,/a!A\"\n"
                  "[HKEY_CURRENT_USER\\"
                + kKey
                + "\\List\\Deeper]\n\"x\"=\"y\"\n"
                  "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"Wallpaper\"=\"/w.jpg\"\n");
        {
            SettingsStore store(m_file, kKey);
            store.writeInteger("", "Current", -1);
            store.eraseSection("List");
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        QCOMPARE(readFile(m_file),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + kKey
                + "]\n\"Current\"=\"-1\"\n"
                  "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"Wallpaper\"=\"/w.jpg\"\n");
    }

    // The lengths are passed because a QByteArray made from a plain literal would itself stop at
    // the first NUL, and the store would have nothing to cut. Name and text are both cut: "Na\0me"
    // is found again as "Na".
    void textsAreCutAtNul()
    {
        SettingsStore store(m_file, kKey);
        store.writeText("", QByteArray("Na\0me", 5), QByteArray("ab\0cd", 5));
        QCOMPARE(store.readText("", "Na", "-"), QByteArray("ab"));
        // Here the cut leaves an empty text, and empty texts give no line in a section.
        store.writeText("List", "0", QByteArray("\0x", 2));
        QVERIFY(store.readSectionValues("List").isEmpty());
    }

    // Two backslashes in a row would make a key part with no name, and a line feed would break the
    // header line of a format that is read by lines. Both are refused at the write, before a
    // commit could put them in the file.
    void sectionThatCannotBeAKeyFails()
    {
        SettingsStore store(m_file, kKey);
        QCOMPARE(errorOf([&] { store.writeText("A\\\\B", "v", "t"); }), "Failed to create key A\\\\B");
        QCOMPARE(
            errorOf([&] { store.writeInteger("Line\nFeed", "v", 1); }), "Failed to create key Line\nFeed");
    }

    void changesWithoutCommitAreDropped()
    {
        {
            // The temporary store is gone at the end of this statement without a commit. Opening
            // it still creates the file with its empty key, which is the state that the comparison
            // below starts from.
            SettingsStore(m_file, kKey).writeInteger("", "Current", 5);
        }
        const QByteArray before = readFile(m_file);
        {
            SettingsStore store(m_file, kKey);
            store.writeInteger("", "Current", 9);
            store.eraseSection("List");
        }
        QCOMPARE(readFile(m_file), before);
    }

    // The closing quote is missing on the third line, which is the line the message must name. The
    // damaged bytes are moved to a new name in the same folder, and the store then starts out
    // empty.
    void unparsableFileIsKeptAside()
    {
        const QByteArray damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey + "]\n\"Current\"=\"3\n";
        writeFile(m_file, damaged);
        SettingsStore store(m_file, kKey);
        const QString kept = store.keptUnreadableFile();
        QVERIFY(QFileInfo(kept).fileName().startsWith("Tapestrel.reg.unreadable-"));
        QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(m_file).absolutePath());
        QCOMPARE(readFile(kept), damaged);
        QVERIFY(store.unreadableMessage().contains(kept));
        QVERIFY(store.unreadableMessage().contains("line 3"));
        // Met at a save (another program changed the file meanwhile), the same is told naming both.
        QVERIFY(store.setAsideAtSaveMessage().contains(kept));
        QVERIFY(store.setAsideAtSaveMessage().contains(m_file));
        QCOMPARE(store.readInteger("", "Current", 0), 0);

        // The program goes on as on a first start, and its saves never touch the kept file.
        store.writeInteger("", "Current", 1);
        QVERIFY_NO_APP_ERROR(store.commit());
        QCOMPARE(readFile(kept), damaged);
        QCOMPARE(SettingsStore(m_file, kKey).readInteger("", "Current", 0), 1);
    }

    // A file that cannot be opened for reading differs from one that does not parse: its content
    // is unknown, so it is not set aside and the commit must fail.
    void unreadableFileIsNeverReplaced()
    {
        // Permission bits do not stop root from reading, so the case cannot be set up for that
        // user.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        writeFile(m_file, "REGEDIT4\n");
        QFile::setPermissions(m_file, QFileDevice::WriteOwner);
        SettingsStore store(m_file, kKey);
        QVERIFY(!store.unreadableMessage().isEmpty());
        QVERIFY(!errorOf([&] { store.commit(); }).isEmpty());
        // Read permission comes back so that readFile() can show the content is unchanged.
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readFile(m_file), QByteArray("REGEDIT4\n"));
    }

    void keepsACopyBeforeOverwriting()
    {
        {
            SettingsStore store(m_file, kKey);
            // Opening the store has just created the file, so it is removed again to reach the
            // case where there is nothing to copy. The answer then is an empty name and not an
            // error.
            QVERIFY(QFile::remove(m_file));
            QVERIFY(store.keepCopyOfFile().isEmpty());
        }
        {
            SettingsStore(m_file, kKey).writeInteger("", "Current", 1);
        }
        // The argument is complete before writeFile() truncates the file, so reading and writing
        // the same path in one statement works. The added line makes the content differ from what
        // a store writes by itself, so the copy must come from the file's bytes.
        writeFile(m_file, readFile(m_file) + "\"Extra\"=\"1\"\n");
        SettingsStore store(m_file, kKey);
        const QString copy = store.keepCopyOfFile();
        QVERIFY(QFileInfo(copy).fileName().startsWith("Tapestrel.reg.before-"));
        QCOMPARE(readFile(copy), readFile(m_file));
        QCOMPARE(modeOf(copy), 0600);
    }

    // Only our own old temporary files go; files a person named like ours, kept files and a save
    // that may be running stay.
    void removesStaleTemporariesOnly()
    {
        const QString dir = QFileInfo(m_file).absolutePath();
        // Just the first name should go: it has the leading dot, the tmp- mark and six characters
        // after it, and it is old. The second has the same form but is fresh;
        // ".Tapestrel.reg.tmp-abc" is old but has three characters instead of six.
        const QStringList names = { ".Tapestrel.reg.tmp-Ab12cD", ".Tapestrel.reg.tmp-Zz99zz",
            "Tapestrel.reg.backup", "Tapestrel.reg.mycopy", "Tapestrel.reg.bak123", "Tapestrel.reg.Ab12cD",
            "Tapestrel.reg.before-20260101T000000Z", ".Tapestrel.reg.tmp-abc", "Other.reg.Ab12cD" };
        for (const QString &name : names) {
            writeFile(dir + "/" + name, "x");
            if (name == ".Tapestrel.reg.tmp-Zz99zz")
                continue; // a save running now
            QFile old(dir + "/" + name);
            QVERIFY(old.open(QIODevice::ReadWrite));
            // Two minutes back is old enough to count as stale, while the name skipped above keeps
            // the time of its writing.
            QVERIFY(old.setFileTime(
                QDateTime::currentDateTimeUtc().addSecs(-120), QFileDevice::FileModificationTime));
        }
        {
            // Opening is all it takes: the clean-up is done without a commit, and the same step
            // creates the Tapestrel.reg seen in the list below.
            SettingsStore store(m_file, kKey);
        }
        QCOMPARE(folderEntries(dir),
            QStringList({ ".Tapestrel.reg.tmp-Zz99zz", ".Tapestrel.reg.tmp-abc", "Other.reg.Ab12cD",
                "Tapestrel.reg", "Tapestrel.reg.Ab12cD", "Tapestrel.reg.backup", "Tapestrel.reg.bak123",
                "Tapestrel.reg.before-20260101T000000Z", "Tapestrel.reg.mycopy" }));
    }

    // A save's temporary file carries a name nobody would give a file of their own.
    void temporaryNamesAreRecognisablyOurs()
    {
        QVERIFY(isTemporaryOf(".Tapestrel.reg.tmp-Ab12cD", "Tapestrel.reg"));
        // Each of these misses the form by one or more points: no leading dot, five characters
        // after the mark instead of six, or a character that is neither letter nor digit.
        for (const char *name : { "Tapestrel.reg.backup", "Tapestrel.reg.Ab12cD", ".Tapestrel.reg.tmp-Ab12c",
                 ".Tapestrel.reg.tmp-Ab12c!", "Tapestrel.reg.tmp-Ab12cD" })
            QVERIFY2(!isTemporaryOf(name, "Tapestrel.reg"), name);
        // A save killed between naming its file and the rename leaves one of those, never another,
        // whether the file is made unnamed and linked or made under its name.
        for (const bool tmpfile : { true, false }) {
            // No call is named "none", so this one injects no failure and serves to record the
            // names that the save creates.
            FailingFileIo io("none", 0, 0);
            io.tmpfileUnsupported = !tmpfile;
            SettingsStore store(m_file, kKey, io);
            store.writeInteger("", "Current", 1);
            QVERIFY_NO_APP_ERROR(store.commit());
            // Without this check the loop below would pass on an empty list and prove nothing.
            QVERIFY(!io.created.isEmpty());
            for (const QString &name : std::as_const(io.created))
                QVERIFY2(isTemporaryOf(name, "Tapestrel.reg"), qPrintable(name));
        }
    }

    // What sits at the settings path and is not the user's own settings file is never read as
    // one, moved, replaced or deleted: the store starts empty, says what it found, and refuses to
    // save there. A FIFO does not block the start.
    void leavesWhatIsNotOursAlone_data()
    {
        // The column found holds a piece of the message. Rows for links expect the wording about
        // what the link leads to ("which is a folder"), the others the wording about the path
        // itself ("is a folder").
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("link to a file elsewhere that does not parse")
            << "link-bashrc"
            << "could not be read (line 1: the file does not start with the line REGEDIT4)" << false;
        QTest::newRow("dangling link") << "link-dangling"
                                       << "which does not exist" << false;
        QTest::newRow("link to a folder") << "link-folder"
                                          << "which is a folder" << false;
        QTest::newRow("link to a FIFO") << "link-fifo"
                                        << "which is a FIFO (named pipe)" << false;
        QTest::newRow("FIFO") << "fifo"
                              << "is a FIFO (named pipe)" << false;
        QTest::newRow("folder") << "folder"
                                << "is a folder" << false;
        QTest::newRow("socket") << "socket"
                                << "is a socket" << false;
        QTest::newRow("link to another user's file") << "link-theirs"
                                                     << "a file of another user" << true;
        QTest::newRow("another user's file") << "theirs"
                                             << "is a file of another user" << true;
    }

    // Puts one kind of object at the settings path, notes its state, then opens, reads, writes and
    // commits. Afterwards the object, its folder and the file behind a link must be as they were.
    void leavesWhatIsNotOursAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, found);
        QFETCH(bool, needsRoot);
        if (needsRoot && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString dir = QFileInfo(m_file).absolutePath();
        QVERIFY(QDir().mkpath(dir));
        // This lies outside the folder of the settings file, so a link to it stands for a link to
        // some unrelated file.
        const QString elsewhere = m_tmp.path() + "/home/.bashrc";
        const QByteArray bashrc = "export PATH=$HOME/bin:$PATH\n";
        const QByteArray native = QFile::encodeName(m_file);
        if (kind == "link-bashrc" || kind == "link-theirs") {
            writeFile(elsewhere, bashrc);
            // Any owner other than the user running the test would do; changing the owner is what
            // needs root.
            if (kind == "link-theirs")
                QCOMPARE(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534), 0);
            QVERIFY(QFile::link(elsewhere, m_file));
        } else if (kind == "link-dangling") {
            QVERIFY(QFile::link(elsewhere, m_file));
        } else if (kind == "link-folder") {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, m_file));
        } else if (kind == "link-fifo") {
            QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
            QCOMPARE(::mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
            QVERIFY(QFile::link(elsewhere, m_file));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(m_file));
        } else if (kind == "socket") {
            // Binding makes a socket file that stays after the process has ended, so nobody is
            // listening while the store meets it.
            QVERIFY(
                QProcess::execute("python3",
                    { "-c", "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])", m_file })
                == 0);
        } else if (kind == "theirs") {
            writeFile(m_file, "REGEDIT4\n");
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }
        struct stat before;
        // lstat looks at the link itself. stat would follow it, fail on the dangling one and miss
        // a link that had been replaced by a plain file.
        QCOMPARE(::lstat(native.constData(), &before), 0);
        const QStringList entriesBefore = folderEntries(dir);

        SettingsStore store(m_file, kKey);
        QVERIFY2(store.unreadableMessage().contains(found), qPrintable(store.unreadableMessage()));
        QVERIFY(store.unreadableMessage().contains(m_file) || store.unreadableMessage().contains(elsewhere));
        // The store stays usable: reads give their defaults and writes are taken in memory. The
        // refusal comes at the commit.
        QCOMPARE(store.readInteger("", "Interval", 300), 300);
        store.writeInteger("", "Interval", 60);
        QVERIFY(!errorOf([&] { store.commit(); }).isEmpty());
        // The store is closed before the second look, so that a change made on closing would show
        // as well.
        store.close();

        struct stat after;
        QCOMPARE(::lstat(native.constData(), &after), 0);
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        // Type and inode together rule out a replacement: a new file renamed over the path would
        // have another inode, even with the same type.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(folderEntries(dir), entriesBefore);
        if (kind == "link-bashrc" || kind == "link-theirs") {
            QCOMPARE(readFile(elsewhere), bashrc);
            // The folder of the link's target is checked too, since a temporary file or a copy
            // could have been left there.
            QCOMPARE(folderEntries(QFileInfo(elsewhere).absolutePath()), QStringList({ ".bashrc" }));
        }
        // A save through the dangling link would have created its target.
        if (kind == "link-dangling")
            QVERIFY(!QFileInfo::exists(elsewhere));
    }

    // A list written a value at a time and one whose texts are made as the file is written give
    // the same file; read before the commit, the made values are there like any others.
    void madeValuesEqualWrittenOnes()
    {
        // Entry 7 becomes 0,/p/7.jpg!N"\7. The quote and the backslash have to be escaped in the
        // file, so both ways of writing must escape them alike for the files to match.
        const auto texts = [](size_t i) {
            return "0,/p/" + intToStr(qint64(i)) + ".jpg!N\"\\" + intToStr(qint64(i));
        };
        const QString other = m_tmp.path() + "/other/Tapestrel.reg";
        for (const QString &file : { m_file, other }) {
            SettingsStore store(file, kKey);
            store.writeInteger("", "Current", 2);
            if (file == m_file) {
                for (size_t i = 0; i < 2500; ++i)
                    store.writeText("List", intToStr(qint64(i)), texts(i));
            } else {
                store.writeSectionValues("List", 2500, texts);
            }
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        QCOMPARE(readFile(other), readFile(m_file));

        SettingsStore store(other, kKey);
        // The file already holds 2500 entries; erasing them first leaves the three new ones as the
        // whole list.
        store.eraseSection("List");
        store.writeSectionValues("List", 3, texts);
        QCOMPARE(store.readSectionValues("List"),
            QByteArrayList({ "0=" + texts(0), "1=" + texts(1), "2=" + texts(2) }));
        // A count of zero reads as an empty section and leaves no key header in the saved file.
        store.writeSectionValues("Empty", 0, texts);
        QVERIFY(store.readSectionValues("Empty").isEmpty());
        QVERIFY_NO_APP_ERROR(store.commit());
        QVERIFY(!readFile(other).contains("Empty"));
    }

    // Opened for a save that replaces the list, the store does not keep the stored list, but a
    // damaged list still makes the file unreadable (it is set aside, not silently overwritten),
    // and everything else in the file is kept.
    void aSaveChecksTheListItReplaces()
    {
        // The list stands before its parent key, so the reader has to go on past the list to find
        // Mine. If it stopped there, the save would lose that value.
        writeFile(m_file,
            "REGEDIT4\n[HKEY_CURRENT_USER\\" + kKey + "\\List]\n\"0\"=\"0,/a.jpg!A\"\n[HKEY_CURRENT_USER\\"
                + kKey + "]\n\"Mine\"=\"kept\"\n");
        {
            SettingsStore store(m_file, kKey, FileIo::system(), "List");
            QVERIFY(store.unreadableMessage().isEmpty());
            // The fourth argument names the section whose values are checked but not kept, so the
            // list reads as empty here although the file holds an entry.
            QVERIFY(store.readSectionValues("List").isEmpty());
            store.eraseSection("List");
            store.writeSectionValues("List", 1, [](size_t) { return QByteArray("0,/b.jpg!B"); });
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        QCOMPARE(SettingsStore(m_file, kKey).readSectionValues("List"), QByteArrayList({ "0=0,/b.jpg!B" }));
        QCOMPARE(SettingsStore(m_file, kKey).readText("", "Mine", ""), QByteArray("kept"));

        // Drops the closing quote of the one entry. Nothing outside the list is damaged, so an
        // error can come only from a check of the list itself.
        const QByteArray damaged = readFile(m_file).replace("0,/b.jpg!B\"", "0,/b.jpg!B");
        writeFile(m_file, damaged);
        SettingsStore store(m_file, kKey, FileIo::system(), "List");
        QVERIFY(!store.setAsideAtSaveMessage().isEmpty());
        QCOMPARE(readFile(store.keptUnreadableFile()), damaged);
    }

    // A save that finds the file as this program last read or wrote it (the stamp) does not read
    // the list it replaces, and writes what a save that reads everything writes.
    void aSaveSkipsTheListOfAFileItKnows()
    {
        // The comment after the list, the key behind it and the comment at the end are all things
        // a save could lose when it jumps over the list.
        const QByteArray stored = "\xEF\xBB\xBFREGEDIT4\n; top\n\n[HKEY_CURRENT_USER\\" + kKey
            + "]\n\"Mine\"=\"kept\"\n\n[HKEY_CURRENT_USER\\" + kKey
            + "\\List]\n\"0\"=\"0,/a.jpg!A\"\n; after the list\n\n"
              "[HKEY_CURRENT_USER\\Other]\n\"x\"=\"y\"\n; the end\n";
        // Replaces the list by two entries. With a null stamp the store has nothing to compare the
        // file with and reads it whole; with a stamp it may skip the list. The unreadable check
        // comes first, since a file that was set aside would give a different result.
        const auto saveList = [this](SettingsFileStamp *stamp) {
            SettingsStore store(m_file, kKey, FileIo::system(), "List", StreamedValue(), stamp);
            QVERIFY2(store.unreadableMessage().isEmpty(), qPrintable(store.unreadableMessage()));
            store.eraseSection("List");
            // This form of the text maker adds to a buffer it is handed and returns nothing; for i
            // = 1 it adds 0,/b1.jpg!B1.
            store.writeSectionValues("List", 2, [](size_t i, QByteArray &text) {
                text += "0,/b" + QByteArray::number(qulonglong(i)) + ".jpg!B"
                    + QByteArray::number(qulonglong(i));
            });
            QVERIFY_NO_APP_ERROR(store.commit());
        };
        writeFile(m_file, stored);
        // The full read gives the bytes that the saves with a stamp are measured against.
        saveList(nullptr);
        const QByteArray reference = readFile(m_file);

        // A load takes the stamp; each save after it skips the list.
        writeFile(m_file, stored);
        SettingsFileStamp stamp;
        {
            std::vector<std::unique_ptr<TWallpaperItem>> items;
            StoredListReader list(items);
            // The values of List go to the callback while the store is being opened, and the stamp
            // is filled by the same open. The reader is declared first because the callback refers
            // to it.
            SettingsStore store(
                m_file, kKey, FileIo::system(), "List",
                [&list](size_t place, const HiveValue &value) { list.take(place, value); }, &stamp);
            // The reader must be finished before the items are counted.
            list.finish();
            QCOMPARE(items.size(), size_t(1));
        }
        QVERIFY(stamp.known);
        saveList(&stamp);
        QCOMPARE(readFile(m_file), reference);
        // This save starts from the file that the one before it wrote. Equal bytes show that
        // comments and blank lines around the list are neither lost nor doubled from save to save.
        saveList(&stamp);
        QCOMPARE(readFile(m_file), reference);

        // Not read at all: a list damaged behind the stamp's back (made to match the changed file)
        // goes unnoticed, and everything else is still kept.
        QByteArray damaged = reference;
        // The quote is replaced by a backslash, one byte for one byte. The size therefore still
        // agrees with the stamp, and just the times and the inode have to be set by hand.
        damaged.replace("!B0\"", "!B0\\");
        writeFile(m_file, damaged);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &status), 0);
        // Both times are nanoseconds since the epoch. The seconds are widened to 64 bits before
        // the multiplication, which would overflow in 32 bits.
        stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        stamp.inode = status.st_ino;
        // Passing the unreadable check inside saveList() is the proof that the list was skipped,
        // since a full read would have met the broken line.
        saveList(&stamp);
        QCOMPARE(readFile(m_file), reference);
        // Changed without a matching stamp (another size), the file is read whole: the damage is found.
        writeFile(m_file, QByteArray(reference).replace("!B0\"", "!B0"));
        SettingsStore store(m_file, kKey, FileIo::system(), "List", StreamedValue(), &stamp);
        QVERIFY(!store.setAsideAtSaveMessage().isEmpty());
    }

    // A byte order mark before the header is read (the list is not lost) and comment lines stay
    // in place across a save.
    void keepsWhatPeoplePutInTheFile()
    {
        // The lines end in CR LF, as an editor on Windows would leave them. The checks below
        // expect plain LF after the save, so the line ends are not kept, but the byte order mark
        // and the comments are.
        const QByteArray file = "\xEF\xBB\xBFREGEDIT4\r\n; mine, do not lose\r\n\r\n[HKEY_CURRENT_USER\\"
            + kKey + "]\r\n; seconds\r\n\"Interval\"=\"60\"\r\n\r\n[HKEY_CURRENT_USER\\" + kKey
            + "\\List]\r\n\"0\"=\"0,/a.jpg!A\"\r\n";
        writeFile(m_file, file);
        {
            SettingsStore store(m_file, kKey);
            QVERIFY2(store.unreadableMessage().isEmpty(), qPrintable(store.unreadableMessage()));
            QCOMPARE(store.readSectionValues("List"), QByteArrayList({ "0=0,/a.jpg!A" }));
            store.writeInteger("", "Interval", 90);
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        const QByteArray saved = readFile(m_file);
        QVERIFY2(saved.startsWith("\xEF\xBB\xBFREGEDIT4\n; mine, do not lose\n"), saved.constData());
        QVERIFY2(saved.contains("; seconds\n\"Interval\"=\"90\"\n"), saved.constData());
        // One file in the folder means that nothing was set aside and no temporary file was left.
        QCOMPARE(folderEntries(QFileInfo(m_file).absolutePath()), QStringList({ "Tapestrel.reg" }));
    }

    // A link whose target parses is accepted, unlike the links in leavesWhatIsNotOursAlone(). The
    // save has to replace the target and not the link, since a rename over m_file would turn the
    // link into a plain file and leave the target old.
    void followsASymlinkedFile()
    {
        const QString target = m_tmp.path() + "/dotfiles/Tapestrel.reg";
        writeFile(target, "REGEDIT4\n");
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        QVERIFY(QFile::link(target, m_file));
        {
            SettingsStore store(m_file, kKey);
            store.writeInteger("", "Current", 4);
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        QVERIFY(QFileInfo(m_file).isSymLink());
        QVERIFY(readFile(target).contains("\"Current\"=\"4\""));
    }

    // Any step of a save that fails leaves the old file as it was and nothing beside it.
    void failedStepLeavesOldFile_data()
    {
        // A row names the call to fail, which occurrence of it, the error it gives and whether the
        // temporary file is made unnamed. Two errors with six calls for the unnamed way and five
        // for the named one make 22 rows.
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("tmpfile");
        for (const bool tmpfile : { true, false }) {
            const char *how = tmpfile ? "unnamed temp" : "named temp";
            for (const int error : { EIO, ENOSPC }) {
                const char *err = error == EIO ? "EIO" : "ENOSPC";
                const auto row = [&](const char *call, int nth) {
                    QTest::addRow("%s %s #%d %s", how, call, nth, err)
                        << QByteArray(call) << nth << error << tmpfile;
                };
                row("open", 1);
                row("fchmod", 1);
                row("write", 1);
                row("fsync", 1);
                // An unnamed file gets its name through linkat. The named way has no such step, so
                // the row would fail the io.fired check there.
                if (tmpfile)
                    row("linkat", 1);
                row("rename", 1);
            }
        }
    }

    void failedStepLeavesOldFile()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, nth);
        QFETCH(int, error);
        QFETCH(bool, tmpfile);
        {
            // The old file is made through the real file system, before the failing one comes into
            // play.
            SettingsStore(m_file, kKey).writeInteger("", "Current", 1);
        }
        const QByteArray before = readFile(m_file);
        const QStringList entriesBefore = folderEntries(QFileInfo(m_file).absolutePath());

        FailingFileIo io(call, nth, error);
        io.tmpfileUnsupported = !tmpfile;
        SettingsStore store(m_file, kKey, io);
        for (int i = 0; i < 2000; ++i)
            store.writeText("List", intToStr(i), "0,/pictures/a picture.jpg!A picture");
        const QString message = errorOf([&] { store.commit(); });
        // Shows that the chosen call was reached; otherwise a step that was never run would count
        // as handled.
        QVERIFY(io.fired);
        // The message has to name the settings file, not the temporary one alone, and carry the
        // system's own text for the error.
        QVERIFY2(message.contains(m_file) && message.contains(QString::fromLocal8Bit(strerror(error))),
            qPrintable(message));
        QCOMPARE(readFile(m_file), before);
        QCOMPARE(folderEntries(QFileInfo(m_file).absolutePath()), entriesBefore);
    }

    // Past the rename the new file is whole; a failed close or folder sync is still reported.
    void failureAfterRenameIsReported_data()
    {
        // The first open and the first fsync of a save are for the temporary file; the second ones
        // are for the folder, after the rename. That is why these rows count to 2.
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("step");
        QTest::newRow("close file") << QByteArray("close") << 1 << "closing it";
        QTest::newRow("open folder") << QByteArray("open") << 2 << "syncing its folder";
        QTest::newRow("sync folder") << QByteArray("fsync") << 2 << "syncing its folder";
    }

    void failureAfterRenameIsReported()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, nth);
        QFETCH(QString, step);
        {
            SettingsStore(m_file, kKey).writeInteger("", "Current", 1);
        }
        FailingFileIo io(call, nth, EIO);
        SettingsStore store(m_file, kKey, io);
        store.writeInteger("", "Current", 2);
        // An error from commit() does not mean the old content is still there. Here the message
        // comes although the new value 2 is already in place, as the fresh store below reads.
        const QString message = errorOf([&] { store.commit(); });
        QVERIFY2(message.contains(step) && message.contains(m_file), qPrintable(message));
        // This store uses the real file system, so the injected failure cannot touch the check.
        QCOMPARE(SettingsStore(m_file, kKey).readInteger("", "Current", 0), 2);
        QCOMPARE(folderEntries(QFileInfo(m_file).absolutePath()), QStringList({ "Tapestrel.reg" }));
    }

    void fullDiskKeepsOldFile()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        const QString mount = m_tmp.path() + "/small";
        QDir().mkpath(mount);
        if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", mount }) != 0)
            QSKIP("cannot mount tmpfs here");
        // Runs on each way out of the function, a failed check included. It is declared ahead of
        // the stores and so destroyed after them, which keeps the file system from being busy when
        // it is unmounted.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", { mount }); });

        const QString file = mount + "/Orvendale/Tapestrel.reg";
        {
            SettingsStore store(file, kKey);
            // A hundred short entries fit in the 64 KB, so there is an old file worth keeping.
            for (int i = 0; i < 100; ++i)
                store.writeText("List", intToStr(i), "0,/pictures/a.jpg!A");
            QVERIFY_NO_APP_ERROR(store.commit());
        }
        const QByteArray before = readFile(file);
        SettingsStore store(file, kKey);
        // The texts alone take 5000 times 48 bytes, about 240 KB, so the new file cannot fit and
        // the save has to fail while writing.
        for (int i = 0; i < 5000; ++i)
            store.writeText("List", intToStr(i), "0,/pictures/a somewhat longer name.jpg!Some name");
        const QString message = errorOf([&] { store.commit(); });
        QVERIFY2(message.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(message));
        QCOMPARE(readFile(file), before);
        // The partly written temporary file must be gone too, or it would keep the small disk
        // full.
        QCOMPARE(folderEntries(QFileInfo(file).absolutePath()), QStringList({ "Tapestrel.reg" }));
    }
};

// Starts a QCoreApplication without a GUI, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_SettingsStore.moc"
