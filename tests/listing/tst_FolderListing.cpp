// SPDX-License-Identifier: GPL-3.0-or-later
// The listing behind the folder import, on small folders made on the real file system: which
// entries are listed, their order, names that are not UTF-8, and folders that cannot be listed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "system/FolderListing.h"

namespace {

// Returns false in all cases, so a helper can put it after "||" and yield its own result in one
// expression. The reason printed comes from errno, so it describes the system call that failed
// last.
bool reportFailure(const char *what, const QByteArray &path)
{
    qWarning("%s %s: %s", what, path.constData(), std::strerror(errno));
    return false;
}

// A fresh folder with helpers that create entries of every kind in it by their raw byte names.
class Fixture
{
public:
    Fixture()
    {
        QVERIFY(m_dir.isValid());
        // QTemporaryDir cannot see names that are not UTF-8, so it could not remove them.
        m_dir.setAutoRemove(false);
    }
    ~Fixture()
    {
        // remove() deletes both files and empty folders. FTW_DEPTH visits a folder's contents
        // before the folder itself, so it is empty by the time its turn comes. FTW_PHYS keeps the
        // walk from following links, so a link to /dev/null or to a folder is removed as a link
        // and its target is left alone. A result other than 0 ends the walk.
        const auto removeEntry = [](const char *entry, const struct stat *, int, FTW *) {
            return ::remove(entry);
        };
        ::nftw(path().constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    // The destructor deletes the folder on disk, so exactly one object may own it.
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    QByteArray path() const { return QFile::encodeName(m_dir.path()); }
    QByteArray path(const QByteArray &name) const { return path() + '/' + name; }

    bool file(const QByteArray &name) const
    {
        // O_EXCL makes a name that already exists an error instead of quietly reusing the entry,
        // so the names given to one fixture must differ. The file stays empty, as the tests here
        // look only at names and kinds of entry.
        const int fd = ::open(path(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return reportFailure("cannot create", path(name));
        ::close(fd);
        return true;
    }
    bool folder(const QByteArray &name) const
    {
        return ::mkdir(path(name).constData(), 0755) == 0 || reportFailure("cannot make folder", path(name));
    }
    bool link(const QByteArray &name, const QByteArray &target) const
    {
        // The target is stored as given and need not exist, which is how the dangling and
        // self-referring links are made. A relative target is resolved from the folder that holds
        // the link.
        return ::symlink(target.constData(), path(name).constData()) == 0
            || reportFailure("cannot link", path(name));
    }
    bool fifo(const QByteArray &name) const
    {
        return ::mkfifo(path(name).constData(), 0644) == 0 || reportFailure("cannot make fifo", path(name));
    }
    bool socket(const QByteArray &name) const
    {
        sockaddr_un address {};
        // The address starts out zeroed and a path that would fill sun_path completely is refused,
        // so the copied bytes are always followed by a terminating zero. A long temporary folder
        // path therefore makes this helper return false without a message.
        address.sun_family = AF_UNIX;
        const QByteArray full = path(name);
        if (size_t(full.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, full.constData(), size_t(full.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // bind() is what creates the entry in the folder, and the entry stays there after the
        // descriptor is closed.
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound || reportFailure("cannot bind", full);
    }
    bool files(const QByteArrayList &names) const
    {
        // Stops at the first name that cannot be created; the files made before it stay until the
        // fixture is destroyed.
        for (const QByteArray &name : names) {
            if (!file(name))
                return false;
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
};

QByteArrayList namesOf(const FolderListing &listing)
{
    QByteArrayList names;
    for (qsizetype i = 0; i < listing.count(); ++i)
        names << listing.name(i);
    return names;
}

// Runs the probe as uid 65534 with no groups; its first output line is "COUNT SKIPPED".
QByteArrayList listAsNobody(const QByteArray &folder)
{
    QProcess probe;
    // setpriv changes the user and then runs the probe in its place, so the test process keeps its
    // own rights. Changing to another uid needs privileges, hence the use of this helper only when
    // the test runs as root.
    probe.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QStringLiteral(LISTING_PROBE), QFile::decodeName(folder) });
    // An empty list means the probe could not be started, did not finish within 10 seconds or
    // failed. It cannot be mistaken for an empty folder, whose output "0 0\n" splits into "0 0"
    // and "".
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    return probe.readAllStandardOutput().split('\n');
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot it is named after, which then runs once per row.
class FolderListingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyFolder()
    {
        Fixture folder;
        const FolderListing listing(folder.path());
        QCOMPARE(listing.count(), 0);
        QCOMPARE(listing.skippedCount(), 0);
    }

    // Only regular files and links to them; everything else in the folder is left out, and
    // subfolders are never entered, whatever their names.
    void listsRegularFilesOnly()
    {
        Fixture f;
        // Names that start with a dot are expected to be left out even for regular files, while
        // "noext" is expected in the list: the extension plays no part in the choice.
        QVERIFY(f.files({ "b.jpg", "a.txt", "PHOTO.JPG", "noext", ".hidden.jpg", ".x" }));
        QVERIFY(f.folder("dir.jpg") && f.folder("Folder.BMP") && f.folder(".git"));
        QVERIFY(f.file("dir.jpg/inner.jpg") && f.file(".git/inner.jpg"));
        QVERIFY(f.link("link.jpg", "a.txt"));
        // The target lies in a subfolder, so this link is listed under its own name although
        // inner.jpg itself is not.
        QVERIFY(f.link("outside.bmp", f.path("dir.jpg/inner.jpg")));
        QVERIFY(f.link(".hiddenlink.jpg", "a.txt"));
        QVERIFY(f.link("linkdir.jpg", "dir.jpg"));
        QVERIFY(f.link("dangling.jpg", "nowhere.jpg"));
        // A link to itself can never be resolved, so it has no regular file behind it, just like
        // the dangling one.
        QVERIFY(f.link("loop.jpg", "loop.jpg"));
        QVERIFY(f.link("null.jpg", "/dev/null"));
        QVERIFY(f.fifo("pipe.jpg"));
        QVERIFY(f.socket("sock.jpg"));

        const FolderListing listing(f.path());
        QCOMPARE(namesOf(listing),
            QByteArrayList({ "PHOTO.JPG", "a.txt", "b.jpg", "link.jpg", "noext", "outside.bmp" }));
        // Entries left out for their kind or their leading dot do not count as skipped; that
        // number is kept for names that are not UTF-8.
        QCOMPARE(listing.skippedCount(), 0);
    }

    // The import keeps this order, so it must be plain byte order whatever the locale.
    void byteOrder_data()
    {
        QTest::addColumn<QByteArrayList>("created");
        QTest::addColumn<QByteArrayList>("expected");
        // The typed parameters turn the braced lists below into QByteArrayList, which operator<<
        // could not do by itself.
        const auto row = [](const char *name, const QByteArrayList &created, const QByteArrayList &expected) {
            QTest::newRow(name) << created << expected;
        };
        // In ASCII "_" (0x5f) lies between the upper case letters and the lower case ones, so it
        // separates a plain byte comparison from one that ignores case.
        row("upper case before lower case", { "b.jpg", "a.jpg", "B.jpg", "A.jpg", "_.jpg" },
            { "A.jpg", "B.jpg", "_.jpg", "a.jpg", "b.jpg" });
        // Lead bytes decide here: 0x7e for "~", then 0xc3, 0xce and 0xf0. A locale's collation
        // could well put the accented name before "z.jpg".
        row("UTF-8 after ASCII",
            { "\xce\xa9.jpg", "\xc3\xa9t\xc3\xa9.jpg", "z.jpg", "~.jpg", "\xf0\x9f\x8c\x8a.jpg" },
            { "z.jpg", "~.jpg", "\xc3\xa9t\xc3\xa9.jpg", "\xce\xa9.jpg", "\xf0\x9f\x8c\x8a.jpg" });
        // A name sorts before any longer name it begins, so "1" is first. Then "." (0x2e) is below
        // "0" (0x30), which puts "1.jpg" before "10.jpg", and "10.jpg" precedes "9.jpg" because
        // numbers are not compared by value.
        row("prefixes and digits", { "9.jpg", "10.jpg", "1.jpg", "1", "1.jpeg" },
            { "1", "1.jpeg", "1.jpg", "10.jpg", "9.jpg" });
        row("spaces and control characters", { "tab\t.jpg", "a b.jpg", "line\nbreak.jpg", "ab.jpg" },
            { "a b.jpg", "ab.jpg", "line\nbreak.jpg", "tab\t.jpg" });
    }
    void byteOrder()
    {
        QFETCH(QByteArrayList, created);
        QFETCH(QByteArrayList, expected);
        Fixture f;
        QVERIFY(f.files(created));
        const FolderListing listing(f.path());
        QCOMPARE(namesOf(listing), expected);
        QCOMPARE(listing.skippedCount(), 0);
    }

    // A regular file (or a link to one) whose name is not UTF-8 is counted and left out; such
    // names on entries the import would not look at anyway are not counted.
    void nonUtf8Names_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9");
        QTest::newRow("lone high byte") << QByteArray("\xff");
        QTest::newRow("cut sequence") << QByteArray("\xe2\x82");
        // Neither byte is 0x2f, so the file system takes this as an ordinary name and not as a
        // path separator.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    }
    void nonUtf8Names()
    {
        QFETCH(QByteArray, bad);
        Fixture f;
        // Of the six entries with a bad name made here, two count as skipped: the plain file and
        // the link to ok.jpg. The hidden file, the dangling link, the folder and the pipe would be
        // left out under any name.
        QVERIFY(f.files({ "ok.jpg", bad + ".jpg", "." + bad + ".jpg" }));
        QVERIFY(f.link(bad + "-link.jpg", "ok.jpg"));
        QVERIFY(f.link(bad + "-dangling.jpg", "nowhere"));
        QVERIFY(f.folder(bad + "-folder.jpg"));
        QVERIFY(f.fifo(bad + "-pipe.jpg"));

        const FolderListing listing(f.path());
        QCOMPARE(namesOf(listing), QByteArrayList({ "ok.jpg" }));
        QCOMPARE(listing.skippedCount(), 2);
    }

    // The import hands over the folder with a trailing "/", or a path through a link.
    void folderGivenAs_data()
    {
        QTest::addColumn<QByteArray>("suffix");
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("trailing slash") << QByteArray("/");
        // Appended to the path of "real", this climbs back to the fixture folder and goes down
        // again through the link, so the same two files must appear.
        QTest::newRow("through a link") << QByteArray("/../via-link/");
    }
    void folderGivenAs()
    {
        QFETCH(QByteArray, suffix);
        Fixture f;
        QVERIFY(f.folder("real") && f.file("real/b.jpg") && f.file("real/a.jpg"));
        QVERIFY(f.link("via-link", "real"));
        const FolderListing listing(f.path("real") + suffix);
        QCOMPARE(namesOf(listing), QByteArrayList({ "a.jpg", "b.jpg" }));
    }

    void unlistableFolderIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing") << QByteArray("missing");
        QTest::newRow("a file") << QByteArray("picture.jpg");
        QTest::newRow("a link to a file") << QByteArray("link-to-picture");
        QTest::newRow("a link that leads nowhere") << QByteArray("dangling");
        QTest::newRow("inside a file") << QByteArray("picture.jpg/sub");
        QTest::newRow("empty path") << QByteArray();
    }
    void unlistableFolderIsEmpty()
    {
        QFETCH(QByteArray, name);
        Fixture f;
        QVERIFY(f.file("picture.jpg") && f.link("link-to-picture", "picture.jpg")
            && f.link("dangling", "nowhere"));
        // The empty path must be passed as it is: f.path("") would name the fixture folder itself,
        // which can be listed and holds picture.jpg.
        const FolderListing listing(name.isEmpty() ? QByteArray() : f.path(name));
        QCOMPARE(listing.count(), 0);
        QCOMPARE(listing.skippedCount(), 0);
    }

    void unreadableFolderIsEmpty()
    {
        Fixture f;
        QVERIFY(f.folder("readable") && f.file("readable/a.jpg"));
        QVERIFY(f.folder("unreadable") && f.file("unreadable/a.jpg"));
        QVERIFY(::chmod(f.path("unreadable").constData(), 0) == 0);
        // Without its permissions back, the folder could not be emptied by the fixture's
        // destructor when the test runs as an ordinary user. The guard is declared after the
        // fixture, so it runs before that destructor, on early returns too.
        const auto restore = qScopeGuard([&] { ::chmod(f.path("unreadable").constData(), 0755); });

        if (::geteuid() != 0) {
            QCOMPARE(FolderListing(f.path("readable")).count(), 1);
            const FolderListing listing(f.path("unreadable"));
            QCOMPARE(listing.count(), 0);
            QCOMPARE(listing.skippedCount(), 0);
            return;
        }
        // Root reads every folder: list as an ordinary user instead, who must reach the fixture.
        QVERIFY(::chmod(f.path().constData(), 0755) == 0);
        // The readable folder is the control: only when the probe lists it correctly does an empty
        // result for the other folder say something about permissions. The last "" is what split()
        // leaves after the final line break.
        if (listAsNobody(f.path("readable")) != QByteArrayList({ "1 0", "a.jpg", "" }))
            QSKIP("cannot run the probe as uid 65534 here");
        QCOMPARE(listAsNobody(f.path("unreadable")), QByteArrayList({ "0 0", "" }));
    }
};

QTEST_GUILESS_MAIN(FolderListingTest)
#include "tst_FolderListing.moc"
