// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/VersionRecord.h"

#include <optional>

#include <QByteArrayView>
#include <QFile>

#include "system/AppError.h"

namespace {

// The note the build writes (resources/VersionRecord.cmake): owner "Tapestrel", type 1.
constexpr QByteArrayView ElfMagic("\177ELF", 4);
constexpr QByteArrayView NoteOwner("Tapestrel\0", 10);
constexpr quint32 NoteType = 1;
constexpr quint32 SectionTypeNote = 7; // SHT_NOTE
constexpr qsizetype FixedSize = 16; // four words: file version MS and LS, product version MS and LS

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("Cannot read the version record of %1: %2").arg(path, reason));
}

// Bounds-checked reads of the file's bytes in its own byte order. Every offset and size comes from
// the file, so each read is checked against its end rather than trusted.
class ElfBytes
{
public:
    ElfBytes(QByteArrayView bytes, bool bigEndian)
        : m_bytes(bytes)
        , m_bigEndian(bigEndian)
    { }

    bool holds(quint64 offset, quint64 size) const
    {
        const auto length = quint64(m_bytes.size());
        return offset <= length && size <= length - offset;
    }

    // The unsigned number of `size` bytes (1, 2, 4 or 8) at offset; nothing when out of bounds.
    std::optional<quint64> number(quint64 offset, int size) const
    {
        if (!holds(offset, quint64(size)))
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const int index = m_bigEndian ? i : size - 1 - i;
            value = (value << 8) | quint8(m_bytes[qsizetype(offset) + index]);
        }
        return value;
    }

    QByteArrayView slice(quint64 offset, quint64 size) const
    {
        return m_bytes.sliced(qsizetype(offset), qsizetype(size));
    }

private:
    QByteArrayView m_bytes;
    bool m_bigEndian;
};

struct Section
{
    quint64 offset = 0;
    quint64 size = 0;
    quint64 alignment = 0;
};

// The note sections of the file, from its section header table.
QList<Section> noteSections(const ElfBytes &elf, bool is64, const QString &path)
{
    // Where the ELF header keeps the table's offset, entry size and entry count, and where a
    // section header keeps its type, offset, size and alignment.
    const int wordSize = is64 ? 8 : 4;
    const quint64 tableOffsetAt = is64 ? 0x28 : 0x20;
    const quint64 entrySizeAt = is64 ? 0x3A : 0x2E;
    const quint64 entryCountAt = is64 ? 0x3C : 0x30;
    const quint64 minimumEntrySize = is64 ? 64 : 40;
    const quint64 typeAt = 4;
    const quint64 offsetAt = is64 ? 24 : 16;
    const quint64 sizeAt = is64 ? 32 : 20;
    const quint64 alignAt = is64 ? 48 : 32;

    const auto tableOffset = elf.number(tableOffsetAt, wordSize);
    const auto entrySize = elf.number(entrySizeAt, 2);
    const auto entryCount = elf.number(entryCountAt, 2);
    if (!tableOffset || !entrySize || !entryCount)
        fail(path, QStringLiteral("the file is not a complete ELF file"));
    if (*tableOffset == 0 || *entryCount == 0)
        fail(path, QStringLiteral("the file has no section table"));
    if (*entrySize < minimumEntrySize || !elf.holds(*tableOffset, *entrySize * *entryCount))
        fail(path, QStringLiteral("the file is not a complete ELF file"));

    QList<Section> sections;
    for (quint64 index = 0; index < *entryCount; ++index) {
        const quint64 entry = *tableOffset + index * *entrySize;
        if (elf.number(entry + typeAt, 4) != SectionTypeNote)
            continue;
        const Section section { *elf.number(entry + offsetAt, wordSize),
            *elf.number(entry + sizeAt, wordSize), *elf.number(entry + alignAt, wordSize) };
        if (elf.holds(section.offset, section.size))
            sections.append(section);
    }
    return sections;
}

quint64 padded(quint64 size, quint64 alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

struct Span
{
    quint64 offset = 0;
    quint64 size = 0;
};

// Where our note's description lies, if the section holds it. Notes of other owners are stepped over.
std::optional<Span> findRecord(const ElfBytes &elf, const Section &section)
{
    // Notes are padded to four bytes, or to eight in sections aligned so (the GNU property note).
    const quint64 alignment = section.alignment == 8 ? 8 : 4;
    quint64 at = section.offset;
    const quint64 end = section.offset + section.size;
    while (end - at >= 12) {
        const quint64 nameSize = *elf.number(at, 4);
        const quint64 descriptionSize = *elf.number(at + 4, 4);
        const quint64 type = *elf.number(at + 8, 4);
        const quint64 nameAt = at + 12;
        if (padded(nameSize, alignment) > end - nameAt)
            return std::nullopt; // a damaged note: the rest of this section cannot be walked
        const quint64 descriptionAt = nameAt + padded(nameSize, alignment);
        if (padded(descriptionSize, alignment) > end - descriptionAt)
            return std::nullopt;
        if (type == NoteType && elf.slice(nameAt, nameSize) == NoteOwner)
            return Span { descriptionAt, descriptionSize };
        at = descriptionAt + padded(descriptionSize, alignment);
    }
    return std::nullopt;
}

// The text entries: "Key\0Value\0" pairs up to the end of the description; zero bytes after the
// last pair are padding.
QMap<QString, QString> parseStrings(QByteArrayView table, const QString &path)
{
    QMap<QString, QString> strings;
    qsizetype at = 0;
    const auto next = [&]() -> std::optional<QString> {
        const qsizetype end = table.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        const QString text = QString::fromUtf8(table.sliced(at, end - at));
        at = end + 1;
        return text;
    };
    while (at < table.size() && table[at] != '\0') {
        const auto key = next();
        const auto value = key ? next() : std::nullopt;
        if (!value)
            fail(path, QStringLiteral("its version record is damaged"));
        strings.insert(*key, *value);
    }
    return strings;
}

} // namespace

VersionRecord readVersionRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    if (file.size() == 0)
        fail(path, QStringLiteral("the file is not an ELF file"));
    // Mapped, not read: the executable can be large and only a few pages of it are looked at.
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        fail(path, file.errorString());
    const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), file.size());

    // The identification bytes: magic, class (1: 32-bit, 2: 64-bit), byte order (1: little, 2: big).
    if (bytes.size() < 16 || !bytes.startsWith(ElfMagic))
        fail(path, QStringLiteral("the file is not an ELF file"));
    const char elfClass = bytes[4];
    const char byteOrder = bytes[5];
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        fail(path, QStringLiteral("the file is not an ELF file"));
    const ElfBytes elf(bytes, byteOrder == 2);

    for (const Section &section : noteSections(elf, elfClass == 2, path)) {
        const auto span = findRecord(elf, section);
        if (!span)
            continue;
        if (span->size < FixedSize)
            fail(path, QStringLiteral("its version record is damaged"));
        VersionRecord record;
        record.fileVersionMS = quint32(*elf.number(span->offset, 4));
        record.fileVersionLS = quint32(*elf.number(span->offset + 4, 4));
        record.productVersionMS = quint32(*elf.number(span->offset + 8, 4));
        record.productVersionLS = quint32(*elf.number(span->offset + 12, 4));
        record.strings = parseStrings(elf.slice(span->offset + FixedSize, span->size - FixedSize), path);
        return record;
    }
    fail(path, QStringLiteral("the file holds no version record"));
}
