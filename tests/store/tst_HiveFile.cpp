// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "settings/HiveFile.h"

// The text form of the settings hive: what other tools and people read and write.
class TestHiveFile : public QObject
{
    Q_OBJECT

    static QByteArray texts(const HiveKey &key)
    {
        // Gives the values in their stored order, with "=" for text and "~" for other kinds, so
        // one comparison covers names, kinds, data and order. Nothing is escaped: data holding "|"
        // or "=" makes the result ambiguous.
        QByteArray out;
        for (const HiveValue &value : key.values())
            out += value.name + (value.kind == HiveValue::Kind::Text ? "=" : "~") + value.data + "|";
        return out;
    }

private Q_SLOTS:
    void readsEverythingAFileMayHold()
    {
        // The sample mixes CRLF and LF endings, leaves blanks after a heading and on an otherwise
        // empty line, and ends without a line feed. The parser has to accept all of these.
        const QByteArray file = "REGEDIT4\r\n"
                                "\r\n"
                                "; written by hand\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\r\n"
                                "\"Enabled\"=\"1\"\r\n"
                                "@=\"default\"\r\n"
                                "\"Quote\\\"and\\\\back\"=\"line\\nfeed\\rreturn\"\r\n"
                                "\"Num\"=dword:0000002a\r\r\n" // stray CRs are not part of it
                                "\"Bin\"=hex(2):41,00,\\\r\n"
                                "  42,00\r\n"
                                "   \t\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]  \n"
                                "\"b\"=\"2\"\n"
                                "\"a\"=\"1\"\n"
                                "[hkey_current_user\\SOFTWARE\\orvendale\\tapestrel]\n"
                                "\"enabled\"=\"0\"\n"
                                "\"Later\"=\"x\"";
        const HiveParseResult parsed = parseHive(file);
        // The error is optional and the message may be built even when the check passes, so it is
        // tested again before it is dereferenced.
        QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->describe() : QString()));
        QCOMPARE(parsed.hive.keys().size(), size_t(2));

        // A key met twice is one key, matched without regard to case; its values keep their
        // first place and spelling, the later text wins.
        const HiveKey &main = *parsed.hive.keys()[0];
        QCOMPARE(main.path(), QByteArray("Software\\Orvendale\\Tapestrel"));
        // "enabled"="0" under the repeated heading changes the data of "Enabled" in place, and
        // "Later" joins the end of the same key although the List key came between. Kinds other
        // than text keep their raw form, with the continuation's backslash and indent but without
        // its CR.
        QCOMPARE(texts(main),
            QByteArray("Enabled=0|=default|Quote\"and\\back=line\nfeed\rreturn|"
                       "Num~dword:0000002a|Bin~hex(2):41,00,\\\n  42,00|Later=x|"));
        // The values stay in file order, b before a; nothing sorts them.
        QCOMPARE(texts(*parsed.hive.find("software\\orvendale\\tapestrel\\list")), QByteArray("b=2|a=1|"));
    }

    void writesTheDocumentedLayout()
    {
        Hive hive;
        HiveKey &main = hive.create("Software\\Orvendale\\Tapestrel");
        main.set({ "Enabled", HiveValue::Kind::Text, "1" });
        main.set({ "", HiveValue::Kind::Text, "d" });
        main.set({ "Odd", HiveValue::Kind::Other, "hex:01,\\\n  02" });
        hive.create("Software\\Orvendale\\Tapestrel\\List")
            .set({ "0", HiveValue::Kind::Text, "1,/a \"q\"\\b!n" });
        // Lines end in a bare LF, and a blank line stands before each heading but not at the end
        // of the file. Quotes and backslashes are escaped in text values only; the hex data goes
        // out as it was set, its continuation line included.
        QCOMPARE(writeHive(hive),
            QByteArray("REGEDIT4\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n"
                       "\"Enabled\"=\"1\"\n"
                       "@=\"d\"\n"
                       "\"Odd\"=hex:01,\\\n"
                       "  02\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
                       "\"0\"=\"1,/a \\\"q\\\"\\\\b!n\"\n"));
    }

    // What a person or another tool put in the file survives a save: a byte order mark before the
    // header, and ";" lines where they stand (before the value that follows them, at the end of
    // their key or of the file). The erased list takes only its own values' comments with it.
    void keepsCommentsAndByteOrderMark()
    {
        const QByteArray file = "\xEF\xBB\xBFREGEDIT4\r\n"
                                "; exported by hand\r\n"
                                "\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\r\n"
                                "; how often, in seconds\r\n"
                                "\"Interval\"=\"300\"\r\n"
                                "\"Random\"=\"1\"\r\n"
                                ";; the list follows\r\n"
                                "\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\r\n"
                                "; first picture\r\n"
                                "\"0\"=\"0,/a.jpg!A\"\r\n"
                                "; the end\r\n";
        HiveParseResult parsed = parseHive(file);
        QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->describe() : QString()));
        HiveKey &main = *parsed.hive.find("Software\\Orvendale\\Tapestrel");
        QCOMPARE(texts(main), QByteArray("Interval=300|Random=1|"));
        // Setting a name that exists replaces its data where it stands, so the comment above
        // "Interval" stays with it. "Current" is new and goes after "Random", yet before ";; the
        // list follows", which belongs to the end of the key.
        main.set({ "Interval", HiveValue::Kind::Text, "60" });
        main.set({ "Current", HiveValue::Kind::Text, "0" });
        // This is the sequence of a save that rewrites the list: erase the key, then create it
        // afresh. "; first picture" goes with the old value 0, while "; the end" stands at the end
        // of the file and outlives the key.
        parsed.hive.erase("Software\\Orvendale\\Tapestrel\\List");
        parsed.hive.create("Software\\Orvendale\\Tapestrel\\List")
            .set({ "0", HiveValue::Kind::Text, "1,/b.jpg!B" });
        QCOMPARE(writeHive(parsed.hive),
            QByteArray("\xEF\xBB\xBFREGEDIT4\n"
                       "; exported by hand\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n"
                       "; how often, in seconds\n"
                       "\"Interval\"=\"60\"\n"
                       "\"Random\"=\"1\"\n"
                       "\"Current\"=\"0\"\n"
                       ";; the list follows\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
                       "\"0\"=\"1,/b.jpg!B\"\n"
                       "; the end\n"));
        // Written once more, the text stays the same.
        const QByteArray written = writeHive(parsed.hive);
        QCOMPARE(writeHive(parseHive(written).hive), written);
    }

    // Names and texts come back byte for byte, whatever bytes they hold.
    void roundTripsEveryByte()
    {
        // The 256 bytes include NUL, line feed, quote and backslash, each of which would break a
        // line or a quoted text if written raw and read without care.
        QByteArray all;
        for (int c = 0; c < 256; ++c)
            all.append(char(c));
        Hive hive;
        HiveKey &key = hive.create("K");
        key.set({ all, HiveValue::Kind::Text, all + all });
        key.set({ "\r", HiveValue::Kind::Text, "\r" }); // a CR that could pass for a line end
        key.set({ "e", HiveValue::Kind::Text, "" });
        const QByteArray written = writeHive(hive);
        const HiveParseResult back = parseHive(written);
        QVERIFY(!back.error);
        // The joined form is ambiguous here, as the data itself holds "=" and "|", so the second
        // writing is compared byte for byte as well.
        QCOMPARE(texts(*back.hive.find("K")), texts(key));
        QCOMPARE(writeHive(back.hive), written);
    }

    void erasesAKeyWithEverythingBeneath()
    {
        Hive hive;
        for (const char *path : { "T", "T\\List", "T\\List\\Deep", "T\\Lister", "U" })
            hive.create(path);
        // Case is ignored, and a key counts as beneath only when a backslash follows the erased
        // path: "T\List\Deep" goes, "T\Lister" stays. The remaining three keep their order.
        hive.erase("t\\list");
        QStringList left;
        for (const auto &key : hive.keys())
            left << QString::fromLatin1(key->path());
        QCOMPARE(left, QStringList({ "T", "T\\Lister", "U" }));
        // Erasing a path that isn't there changes nothing, so callers need not look for it first.
        hive.erase("missing");
        QCOMPARE(hive.keys().size(), size_t(3));
        QVERIFY(hive.find("U"));
    }

    void rejectsDamage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        const QByteArray head = "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n";
        // There is no line to blame in an empty file, so the number is 0.
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\K]\n") << 1;
        QTest::newRow("other version") << QByteArray("Windows Registry Editor Version 5.00\n") << 1;
        QTest::newRow("value before key") << QByteArray("REGEDIT4\n\"a\"=\"b\"\n") << 2;
        QTest::newRow("other root") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n") << 2;
        // The leading "-" is the registry format's way to delete a key, and "=-" below does the
        // same for a value. Both are refused as errors, not obeyed.
        QTest::newRow("deleted key") << QByteArray("REGEDIT4\n[-HKEY_CURRENT_USER\\K]\n") << 2;
        // Matching the root's name as a prefix is not enough; a backslash has to come next.
        QTest::newRow("root glued to name") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USERX]\n") << 2;
        QTest::newRow("empty key part") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n") << 2;
        QTest::newRow("unclosed header") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\K\n") << 2;
        QTest::newRow("cut quote") << head + "\"a\"=\"b\n" << 3;
        QTest::newRow("cut name") << head + "\"a=\"b\"\n" << 3;
        // The file text is C:\pics, and \p is not a known escape. A literal backslash has to be
        // doubled, as the writer does.
        QTest::newRow("unknown escape") << head + "\"a\"=\"C:\\pics\"\n" << 3;
        QTest::newRow("text after quote") << head + "\"a\"=\"b\"c\n" << 3;
        QTest::newRow("no equals") << head + "\"a\" \"b\"\n" << 3;
        QTest::newRow("deleted value") << head + "\"a\"=-\n" << 3;
        QTest::newRow("unknown kind") << head + "\"a\"=qword:1\n" << 3;
        QTest::newRow("bare line") << head + "Enabled=1\n" << 3;
        // The value's first line is reported, although the end of the file is what cuts it off.
        QTest::newRow("continued past end") << head + "\"a\"=hex:01,\\\n" << 3;
    }

    void rejectsDamage()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        const HiveParseResult parsed = parseHive(file);
        QVERIFY(parsed.error);
        QCOMPARE(parsed.error->line, line);
        // In the rows that use the head, key K was read before the damage, yet no keys are handed
        // back. A caller therefore can't mistake a half-read file for a complete one and save it.
        QVERIFY(parsed.hive.keys().empty());
    }
};

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestHiveFile)
#include "tst_HiveFile.moc"
