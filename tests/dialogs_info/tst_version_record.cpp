// SPDX-License-Identifier: GPL-3.0-or-later
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "system/AppError.h"
#include "system/VersionRecord.h"

// The version record read back from executable files: the program's own, one built with another
// version, and files that are not what the reader hopes for.
class TestVersionRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Truncating lets tests and data rows reuse a name without leftovers from a longer earlier
    // file. QFile closes on return, so the bytes are flushed before the reader opens the path. A
    // failure ends the whole run through qFatal, because QVERIFY needs a void function to return
    // from.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        return file.readAll();
    }

    // Numbers in the byte order of the ELF file being made.
    struct Writer
    {
        bool bigEndian;
        QByteArray out;
        void put(quint64 value, int size)
        {
            for (int i = 0; i < size; ++i) {
                // Byte i is taken from the top down for big-endian and from the bottom up for
                // little-endian. With size 4, 0x0002000A becomes 00 02 00 0A or 0A 00 02 00.
                const int shift = 8 * (bigEndian ? size - 1 - i : i);
                out.append(char((value >> shift) & 0xFF));
            }
        }
        void pad(int alignment)
        {
            // Alignment counts from the start of this buffer, not of the file. That is enough for
            // a note, which gets its own Writer and is placed at a multiple of 4.
            while (out.size() % alignment)
                out.append('\0');
        }
    };

    static QByteArray note(
        bool bigEndian, const QByteArray &owner, quint32 type, const QByteArray &description)
    {
        Writer w { bigEndian, {} };
        // Both sizes are stored without padding, while the bytes that follow are padded. A 10-byte
        // owner is recorded as 10 but takes 12 bytes, so the description starts at 12 + 12 = 24.
        w.put(quint64(owner.size()), 4);
        w.put(quint64(description.size()), 4);
        w.put(type, 4);
        w.out += owner;
        w.pad(4);
        w.out += description;
        w.pad(4);
        return w.out;
    }

    // The fixed part is 16 bytes, the same version pair written twice, with the string table right
    // behind it.
    static QByteArray recordDescription(
        bool bigEndian, quint32 fileMS, quint32 fileLS, const QByteArray &strings)
    {
        Writer w { bigEndian, {} };
        w.put(fileMS, 4);
        w.put(fileLS, 4);
        w.put(fileMS, 4);
        w.put(fileLS, 4);
        w.out += strings;
        return w.out;
    }

    // A minimal ELF file: header, one note section holding `notes`, and the section table.
    static QByteArray elf(bool is64, bool bigEndian, const QByteArray &notes)
    {
        const int headerSize = is64 ? 64 : 52;
        const int entrySize = is64 ? 64 : 40;
        const int word = is64 ? 8 : 4;
        // A fixed place beyond either header size, so that the error rows can patch a note field
        // by a known offset.
        const quint64 notesAt = 0x100;
        const quint64 tableAt = notesAt + quint64(notes.size());

        Writer w { bigEndian, {} };
        // The octal escape stops after three digits; a hex escape would take the following E as
        // another digit.
        w.out = QByteArray("\177ELF", 4);
        w.out.append(char(is64 ? 2 : 1)).append(char(bigEndian ? 2 : 1)).append(char(1));
        w.out.append(QByteArray(16 - 7, '\0'));
        w.put(2, 2); // executable
        w.put(is64 ? 62 : 3, 2); // machine
        w.put(1, 4); // version
        // The next three fields and most of a section entry follow the word size, which is what
        // separates the 32-bit and 64-bit layouts.
        w.put(0, word); // entry
        w.put(0, word); // program headers
        w.put(tableAt, word); // section headers
        w.put(0, 4); // flags
        w.put(quint64(headerSize), 2);
        w.put(0, 2);
        w.put(0, 2);
        w.put(quint64(entrySize), 2);
        w.put(2, 2); // two sections: the null one and the notes
        // There is no section name table, so the notes can be found by section type but not by
        // name.
        w.put(0, 2);
        w.out.append(QByteArray(int(notesAt) - w.out.size(), '\0'));
        w.out += notes;

        w.out.append(QByteArray(entrySize, '\0'));
        w.put(0, 4); // name
        w.put(7, 4); // SHT_NOTE
        w.put(2, word); // allocated
        w.put(0, word); // address
        w.put(notesAt, word);
        w.put(quint64(notes.size()), word);
        w.put(0, 4); // link
        w.put(0, 4); // info
        w.put(4, word); // alignment
        w.put(0, word); // entry size
        return w.out;
    }

    static const QByteArray &owner()
    {
        // The length is given because the owner's closing zero counts as part of it: 9 letters and
        // the zero make 10.
        static const QByteArray name("Tapestrel\0", 10);
        return name;
    }

    static QByteArray sampleStrings()
    {
        static constexpr char pairs[] = "FileVersion\0"
                                        "2.10.0.3\0"
                                        "ProductName\0"
                                        "Sample\0";
        return QByteArray(pairs, sizeof(pairs)); // the literal's own zero ends the table
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void theProgramCarriesItsRecord_data()
    {
        QTest::addColumn<bool>("stripped");
        QTest::newRow("as built") << false;
        // Packagers strip executables; the record is allocated, so it stays.
        QTest::newRow("stripped") << true;
    }

    void theProgramCarriesItsRecord()
    {
        QFETCH(bool, stripped);
        QString path = QStringLiteral(TAPESTREL_EXECUTABLE);
        if (stripped) {
            // strip rewrites its file in place, so it gets a copy and the built program stays as
            // it was.
            path = writeFile(QStringLiteral("tapestrel-stripped"), readFile(path));
            // execute() returns a negative number when the tool cannot be started, so a machine
            // without strip fails this row.
            QCOMPARE(QProcess::execute(QStringLiteral("strip"), { path }), 0);
        }
        const VersionRecord record = readVersionRecord(path);
        // Each half holds two 16-bit parts: 0x00010005 is 1.5 and 0x00010006 is 1.6, together
        // 1.5.1.6.
        QCOMPARE(record.fileVersionMS, 0x00010005u);
        QCOMPARE(record.fileVersionLS, 0x00010006u);
        QCOMPARE(record.productVersionMS, 0x00010005u);
        QCOMPARE(record.productVersionLS, 0x00010006u);
        QCOMPARE(record.strings.value(QStringLiteral("FileDescription")), QStringLiteral("Tapestrel"));
        QCOMPARE(record.strings.value(QStringLiteral("ProductName")), QStringLiteral("Tapestrel"));
        QCOMPARE(record.strings.value(QStringLiteral("FileVersion")), QStringLiteral("1.5.1.6"));
        QCOMPARE(record.strings.value(QStringLiteral("ProductVersion")), QStringLiteral("1.5.1"));
    }

    void anotherVersionBuiltIn()
    {
        const VersionRecord record = readVersionRecord(QStringLiteral(VERSION_SAMPLE));
        // The parts are binary, not decimal digits: 0x000A is the 10 in 2.10.0.3.
        QCOMPARE(record.fileVersionMS, 0x0002000Au);
        QCOMPARE(record.fileVersionLS, 0x00000003u);
        QCOMPARE(record.strings.value(QStringLiteral("FileVersion")), QStringLiteral("2.10.0.3"));
        QCOMPARE(record.strings.value(QStringLiteral("ProductVersion")), QStringLiteral("2.10.0"));
    }

    // Both word sizes and both byte orders, with another owner's note before ours.
    void everyKindOfElf_data()
    {
        QTest::addColumn<bool>("is64");
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("64-bit little-endian") << true << false;
        QTest::newRow("64-bit big-endian") << true << true;
        QTest::newRow("32-bit little-endian") << false << false;
        QTest::newRow("32-bit big-endian") << false << true;
    }

    void everyKindOfElf()
    {
        QFETCH(bool, is64);
        QFETCH(bool, bigEndian);
        // The reader must match owner and type together and step over the padding. The first note
        // takes 12 + 4 + 20 = 36 bytes and the second 12 + 12 + 16 = 40, so the record starts 76
        // bytes into the section.
        const QByteArray notes = note(bigEndian, QByteArray("GNU\0", 4), 3, QByteArray(20, '\x5a'))
            + note(bigEndian, QByteArray("Tapestrel\0", 10), 2, QByteArray(16, '\x01')) // not our type
            + note(
                bigEndian, owner(), 1, recordDescription(bigEndian, 0x0002000A, 0x00000003, sampleStrings()));
        const QString path = writeFile(QStringLiteral("kind.elf"), elf(is64, bigEndian, notes));
        const VersionRecord record = readVersionRecord(path);
        QCOMPARE(record.fileVersionMS, 0x0002000Au);
        QCOMPARE(record.fileVersionLS, 0x00000003u);
        // FileVersion and ProductName; the zero that closes the table must not count as an entry.
        QCOMPARE(record.strings.size(), 2);
        QCOMPARE(record.strings.value(QStringLiteral("ProductName")), QStringLiteral("Sample"));
    }

    void unreadableRecordsAreClearErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty name: no file at all
        QTest::addColumn<QString>("reason");
        const QByteArray strings = sampleStrings();
        QTest::newRow("missing file") << QByteArray() << QString();
        QTest::newRow("empty file") << QByteArray("", 0) << QStringLiteral("not an ELF file");
        QTest::newRow("text file") << QByteArray("#!/bin/sh\necho hello\n")
                                   << QStringLiteral("not an ELF file");
        // Twenty bytes end just after the machine field, so the magic number is there but the
        // 64-byte header is not.
        QTest::newRow("ELF header only")
            << elf(true, false, {}).left(20) << QStringLiteral("not a complete ELF file");
        QTest::newRow("no record") << elf(
            true, false, note(false, QByteArray("GNU\0", 4), 3, QByteArray(8, 'x')))
                                   << QStringLiteral("holds no version record");
        QTest::newRow("fixed part cut short")
            << elf(true, false, note(false, owner(), 1, QByteArray(12, '\0'))) << QStringLiteral("damaged");
        // The description is 16 + 7 = 23 bytes, so the note adds one zero of padding right after
        // "Val". The value must be judged by the recorded size; a search running on into the
        // padding would find an end and accept it.
        QTest::newRow("value without its end") << elf(
            true, false, note(false, owner(), 1, recordDescription(false, 1, 2, QByteArray("Key\0Val", 7))))
                                               << QStringLiteral("damaged");
        QTest::newRow("key without a value") << elf(
            true, false, note(false, owner(), 1, recordDescription(false, 1, 2, QByteArray("Key\0", 4))))
                                             << QStringLiteral("damaged");
        QByteArray beyond
            = elf(true, false, note(false, owner(), 1, recordDescription(false, 1, 2, strings)));
        // The second word of the first note. The size is still positive as a signed 32-bit number,
        // but adding the note's offset to it overflows one.
        qToLittleEndian<quint32>(0x7FFFFFF0, beyond.data() + 0x100 + 4); // description size past the section
        QTest::newRow("description past its section") << beyond << QStringLiteral("holds no version record");
        QByteArray table = elf(true, false, note(false, owner(), 1, recordDescription(false, 1, 2, strings)));
        // 0x28 is where a 64-bit header keeps the section table offset: 16 + 2 + 2 + 4 + 8 + 8 =
        // 40. Read as a signed number the value is -256, so a check against the file size alone
        // would miss it.
        qToLittleEndian<quint64>(0xFFFFFFFFFFFFFF00ull, table.data() + 0x28); // section table far away
        QTest::newRow("section table past the end") << table << QStringLiteral("not a complete ELF file");
    }

    void unreadableRecordsAreClearErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Null and empty differ here: only a null array means no file, while the "empty file" row
        // is empty but not null and gets written.
        const QString path = bytes.isNull() ? m_dir.filePath(QStringLiteral("no-such-file"))
                                            : writeFile(QStringLiteral("bad.elf"), bytes);
        try {
            readVersionRecord(path);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test too.
            QFAIL("read a record from a file that holds none");
        } catch (const AppError &error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("Cannot read the version record of %1: ").arg(path)),
                qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    // However an executable is cut short, reading it gives an error, never a crash or a record.
    void truncatedExecutables()
    {
        const QByteArray whole = readFile(QStringLiteral(VERSION_SAMPLE));
        // The casts give the list one element type. 63 and 64 lie on either side of a complete
        // 64-bit header, and the last two cuts take 65 bytes and 1 byte off the end. Those two
        // give an error only because the sample's section table reaches the end of the file, where
        // linkers usually put it.
        for (const qsizetype length : { qsizetype(4), qsizetype(16), qsizetype(63), qsizetype(64),
                 whole.size() / 3, whole.size() / 2, whole.size() - 65, whole.size() - 1 }) {
            const QString path = writeFile(QStringLiteral("cut"), whole.left(length));
            QVERIFY_THROWS_EXCEPTION(AppError, readVersionRecord(path));
        }
    }
};

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestVersionRecord)
#include "tst_version_record.moc"
