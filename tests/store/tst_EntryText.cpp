// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "core/EntryText.h"
#include "system/AppError.h"

// One value of the "List" section, as read back into an entry and written again.
class TestEntryText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with parsesLine by its _data suffix and runs the test once per row,
    // so both names must change together. The rows pin down the order of the splits: the value's
    // name ends at the first "=", the style at the first "," after it, and the path at the first
    // "!" after that.
    void parsesLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("name");

        QTest::newRow("plain") << QByteArray("0=1,/p/a.bmp!Sea") << 1 << QByteArray("/p/a.bmp")
                               << QByteArray("Sea");
        QTest::newRow("name with , ! =")
            << QByteArray("3=2,/p/a.jpg!a,b!c=d") << 2 << QByteArray("/p/a.jpg") << QByteArray("a,b!c=d");
        QTest::newRow("path with ! splits at it")
            << QByteArray("0=0,/p/wow!.jpg!Wow") << 0 << QByteArray("/p/wow") << QByteArray(".jpg!Wow");
        // Without a comma there is no style text to convert: the style falls back to 0 and the
        // split at "!" covers the whole text.
        QTest::newRow("no comma: center, whole text split")
            << QByteArray("0=/p/a.jpg!A") << 0 << QByteArray("/p/a.jpg") << QByteArray("A");
        QTest::newRow("no bang: path and name both the rest")
            << QByteArray("0=1,/p/a.jpg") << 1 << QByteArray("/p/a.jpg") << QByteArray("/p/a.jpg");
        QTest::newRow("neither") << QByteArray("0=/p/a.jpg") << 0 << QByteArray("/p/a.jpg")
                                 << QByteArray("/p/a.jpg");
        // The style keeps one byte and raises no range error: 300 is 256 + 44, so 44 is left.
        QTest::newRow("style 300 keeps low byte")
            << QByteArray("0=300,/a!A") << 44 << QByteArray("/a") << QByteArray("A");
        QTest::newRow("style -1 keeps low byte")
            << QByteArray("0=-1,/a!A") << 255 << QByteArray("/a") << QByteArray("A");
        // A "$" marks hexadecimal: $102 is 258, and taking off 256 leaves 2.
        QTest::newRow("hex style") << QByteArray("0=$102,/a!A") << 2 << QByteArray("/a") << QByteArray("A");
        QTest::newRow("style with leading spaces")
            << QByteArray("0=  2,/a!A") << 2 << QByteArray("/a") << QByteArray("A");
        // A "=" inside the value's name can't be told from the one that ends it. Here the name
        // stops at "a", "3" is taken as the style and "/b=1,/c" as the path.
        QTest::newRow("name with = shifts the split")
            << QByteArray("a=3,/b=1,/c!C") << 3 << QByteArray("/b=1,/c") << QByteArray("C");
        QTest::newRow("empty path and name") << QByteArray("0=1,!") << 1 << QByteArray() << QByteArray();
        // The byte \xe9 before "." is not valid UTF-8, so this row fails if the text is ever
        // passed through a decoded string on its way into the entry.
        QTest::newRow("8-bit bytes") << QByteArray("0=2,/p/\xc3\xa9t\xe9.jpg!\xff\x01") << 2
                                     << QByteArray("/p/\xc3\xa9t\xe9.jpg") << QByteArray("\xff\x01");
    }

    void parsesLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, style);
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, name);
        const TWallpaperItem item = parseEntryLine(line);
        QCOMPARE(int(item.Style), style);
        QCOMPARE(item.FileName, fileName);
        QCOMPARE(item.Name, name);
    }

    // The message quotes what stands between the first "=" and the first ",", which shows what the
    // parser took for the style. Leading spaces pass in parsesLine, but a trailing one is refused
    // here.
    void rejectsStyleThatIsNotIntegerText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("leading comma")
            << QByteArray("0=,/a!A") << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("trailing space")
            << QByteArray("0=1 ,/a!A") << QStringLiteral("'1 ' is not a valid integer value");
        QTest::newRow("word") << QByteArray("0=Tile,/a!A")
                              << QStringLiteral("'Tile' is not a valid integer value");
        QTest::newRow("path before comma")
            << QByteArray("0=/p/a,b.jpg!A") << QStringLiteral("'/p/a' is not a valid integer value");
        QTest::newRow("name with = before the style")
            << QByteArray("a=1=2,/a!A") << QStringLiteral("'1=2' is not a valid integer value");
        // The comma is looked for before the "!", so one in the name turns "/p/a.jpg!A" into style
        // text, and the entry is refused instead of falling back to style 0.
        QTest::newRow("no style, comma in name")
            << QByteArray("0=/p/a.jpg!A,B") << QStringLiteral("'/p/a.jpg!A' is not a valid integer value");
    }

    void rejectsStyleThatIsNotIntegerText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        try {
            parseEntryLine(line);
            QFAIL("no error");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // A path as long as Linux allows, named by itself as a folder import names it, comes back
    // whole; it used to be cut after 1,024 bytes and the cut path handed to the desktop.
    void keepsTheLongestPathWhole()
    {
        QByteArray path = "/";
        // Each pass adds no more than the bytes still free, the "/" included, so the size lands
        // exactly on kMaxPathLength.
        while (path.size() < kMaxPathLength)
            path += QByteArray(200, 'd').left(kMaxPathLength - path.size() - 1) + "/";
        path.chop(1);
        path += "x";
        QCOMPARE(path.size(), kMaxPathLength);
        // The lowest 32-bit integer has 11 characters, so the text after "=" is twice
        // kMaxPathLength plus 13 bytes, and kMaxEntryTextLength must not be lower than that. Its
        // low byte is 0, hence the style expected below.
        const TWallpaperItem item = parseEntryLine("0=-2147483648," + path + "!" + path);
        QCOMPARE(item.FileName, path);
        QCOMPARE(item.Name, path);
        QCOMPARE(item.Style, TWallpaperStyle(0));
    }

    // Only beyond that is the text cut (the end of the name goes), counting bytes after the "=",
    // not the value's name.
    void cutsBeyondTheLongestEntry()
    {
        const QByteArray head = "1,/p/a.jpg!";
        const QByteArray name(kMaxEntryTextLength + 100, 'n');
        const TWallpaperItem item = parseEntryLine("7=" + head + name);
        // The head is 11 bytes long, so of a name 100 bytes over the limit the last 111 are
        // dropped.
        QCOMPARE(item.Name.size(), kMaxEntryTextLength - head.size());
        QCOMPARE(entryText(item).size(), kMaxEntryTextLength);

        // Here the text fits exactly. If the limit counted the whole line, the 500-byte value name
        // and its "=" would cost the entry's name 501 bytes.
        const TWallpaperItem exact = parseEntryLine(
            QByteArray(500, 'k') + "=" + head + QByteArray(kMaxEntryTextLength - head.size(), 'n'));
        QCOMPARE(exact.Name.size(), kMaxEntryTextLength - head.size());
    }

    void roundTrips_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("tile") << 1 << QByteArray("C:\\pics\\a.bmp") << QByteArray("Sea");
        QTest::newRow("name with , ! =") << 2 << QByteArray("/p/a.jpg") << QByteArray(",!=,!=");
        QTest::newRow("path with , and =") << 0 << QByteArray("/p/a,b=c.jpg") << QByteArray("x");
        QTest::newRow("unknown style") << 255 << QByteArray("/a") << QByteArray("");
        QTest::newRow("empty") << 0 << QByteArray() << QByteArray();
    }

    void roundTrips()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, name);
        // The fields go in as name, path, style, while the text runs style, path, name. No row has
        // a "!" in its path, since such a path does not come back whole.
        const TWallpaperItem item { name, fileName, TWallpaperStyle(style) };
        const TWallpaperItem back = parseEntryLine("0=" + entryText(item));
        QCOMPARE(int(back.Style), style);
        QCOMPARE(back.FileName, fileName);
        QCOMPARE(back.Name, name);
    }

    // A path with "!" is split when read, but the next save writes the same text again.
    void pathWithBangIsStableText()
    {
        const QByteArray text = "2,/p/wow!.jpg!Wow";
        // The entry read is the path "/p/wow" and the name ".jpg!Wow"; joining them with one "!"
        // restores the text.
        QCOMPARE(entryText(parseEntryLine("0=" + text)), text);
        QCOMPARE(entryText({ "Sea", "C:\\pics\\a.bmp", 1 }), QByteArray("1,C:\\pics\\a.bmp!Sea"));
    }
};

QTEST_GUILESS_MAIN(TestEntryText)
#include "tst_EntryText.moc"
