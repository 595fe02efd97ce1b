// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The settings hive in memory and its text form, a registry export in REGEDIT4 syntax:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Orvendale\Tapestrel]
//   "Current"="3"
//   @="the default value"
//   "Odd"=dword:00000001
//
// Keys and values keep the order in which they were created (or met in the file). Key paths and
// value names are matched without regard to ASCII case, as the registry matches them; they keep
// the spelling they were created with. No file access here: the store reads and saves the bytes.

// Compares and hashes names the way the registry does: ASCII letters match either case.
struct RegistryNameHash
{
    size_t operator()(const QByteArray &name) const noexcept;
};
struct RegistryNameEqual
{
    bool operator()(const QByteArray &a, const QByteArray &b) const noexcept;
};

struct HiveValue
{
    enum class Kind
    {
        Text, // "name"="text": data holds the text, unescaped
        Other // dword:, hex:, hex(N): data holds everything after "=" as written, continuation
              // lines included (joined by "\n"); programs reading it get the invalid-type error
    };
    QByteArray name; // empty for the default value, written as @
    Kind kind = Kind::Text;
    QByteArray data;
};

// Where written text goes, a piece at a time.
using ByteSink = std::function<void(QByteArrayView)>;

struct HiveParseResult;
class Hive;
class HiveReader;
HiveParseResult parseHive(const QByteArray &text, QByteArrayView skippedKey = QByteArrayView());
void writeHive(
    const Hive &hive, const ByteSink &sink, QByteArrayView rangeKey, std::pair<qint64, qint64> *range);

// Values that a key makes only as it is written: count values named "0", "1", ... whose texts
// textOf appends to a text it is given (empty, and reused from one value to the next), one at a
// time, so that a long list is never held in memory a second time, nor made a value at a time.
struct GeneratedValues
{
    size_t count = 0;
    std::function<void(size_t index, QByteArray &text)> textOf;
};

// A value of a key that is read without being held (see HiveReader), with its place among the
// key's values: the values of a key keep the place where their name was first met, so a name met
// again gets its earlier place (and replaces that value). name and data refer to the text being
// read and last only for the call.
using StreamedValue = std::function<void(size_t place, const HiveValue &value)>;

class HiveKey
{
public:
    explicit HiveKey(QByteArray path)
        : m_path(std::move(path))
    { }

    // The path below HKEY_CURRENT_USER, components joined by "\" ("" is the root itself).
    const QByteArray &path() const { return m_path; }
    // The stored values; generated ones are not among them until materialise().
    const std::vector<HiveValue> &values() const { return m_values; }

    const HiveValue *find(QByteArrayView name) const;
    // Appends generated values after the stored ones (which must not use their names).
    void setGenerated(GeneratedValues generated) { m_generated = std::move(generated); }
    const GeneratedValues &generated() const { return m_generated; }
    // Turns generated values into stored ones, for a reader that wants to see them.
    void materialise();
    // Sets a value; a new name is appended, an existing one keeps its place, its spelling and the
    // comments before it.
    void set(HiveValue value);

    // The ";" lines that stood just before value i in the file, and those after the key's last
    // value; each line ends in LF.
    QByteArray commentsBefore(size_t i) const;
    const QByteArray &trailingComments() const { return m_trailingComments; }

private:
    friend class HiveReader;

    qsizetype slotOf(QByteArrayView name, quint32 hash) const;
    void grow();

    QByteArray m_path;
    QByteArray m_trailingComments;
    GeneratedValues m_generated;
    std::map<size_t, QByteArray> m_commentsBefore; // by value index; comments are rare
    std::vector<HiveValue> m_values;
    // A key may hold 100,000 values (the list): an open-addressing index over m_values, without
    // a node or a copy of the name per value.
    std::vector<quint32> m_hashes; // the name hash of each value
    std::vector<quint32> m_slots; // value index + 1, or 0 for an empty slot
};

class Hive
{
public:
    Hive() = default;
    Hive(Hive &&) = default;
    Hive &operator=(Hive &&) = default;

    const std::vector<std::unique_ptr<HiveKey>> &keys() const { return m_keys; }

    HiveKey *find(const QByteArray &path) const;
    // The key at path, appended when it does not exist yet (its parents stay implicit, as in a
    // registry export).
    HiveKey &create(const QByteArray &path);
    // Removes the key at path and every key beneath it; a missing key is not an error.
    void erase(const QByteArray &path);

private:
    friend class HiveReader;
    friend void writeHive(
        const Hive &hive, const ByteSink &sink, QByteArrayView rangeKey, std::pair<qint64, qint64> *range);
    void reindex();

    QByteArray m_preamble; // ";" lines between the header and the first key
    QByteArray m_epilogue; // ";" lines after the last value of the file
    bool m_byteOrderMark = false; // the file began with a UTF-8 byte order mark
    std::vector<std::unique_ptr<HiveKey>> m_keys;
    std::unordered_map<QByteArray, size_t, RegistryNameHash, RegistryNameEqual> m_index;
};

// Why a text is not a hive file: a line number (1-based) and what is wrong there.
struct HiveSyntaxError
{
    int line = 0;
    QString reason;

    QString describe() const;
};

// Parses the text of a hive file strictly: a missing header, an unknown line, an unterminated or
// badly escaped quoted text, or a key outside HKEY_CURRENT_USER makes the whole file unreadable,
// so that a damaged file is noticed instead of being half read and then overwritten.
// Lines may end in LF or CR LF; a UTF-8 byte order mark may come first; blank lines are skipped,
// and lines starting with ";" are comments, kept in place for writeHive.
struct HiveParseResult
{
    Hive hive;
    std::optional<HiveSyntaxError> error; // set when the text is not a hive file
};

// Parses the text a piece at a time, as a file is read, so that a file of a million values is
// never held whole. Pieces may end anywhere, even inside a line.
//
// streamedKey names a key whose values are checked like the others but not kept in the hive:
// each is handed to onValue instead, as it is met (a save, which erases the list first, gives no
// onValue; a load builds its entries from them without holding the values a second time). When
// the text turns out not to be a hive file, the values handed over belong to no hive.
class HiveReader
{
public:
    explicit HiveReader(
        QByteArrayView streamedKey = QByteArrayView(), StreamedValue onValue = StreamedValue());
    ~HiveReader();
    HiveReader(const HiveReader &) = delete;
    HiveReader &operator=(const HiveReader &) = delete;

    // Parses the next piece; false once the text is known not to be a hive file (the rest need
    // not be read).
    bool feed(QByteArrayView piece);
    // After the last piece: the hive, or why the text is not one.
    HiveParseResult finish();

    // Where the streamed key's lines were in the text: from the "[" of its key line to the end of
    // its last value's line; first == second == 0 when the key was not met, or met more than once.
    std::pair<qint64, qint64> streamedRange() const;

private:
    class ValuePlaces;

    bool takeLine(QByteArrayView line);
    bool takeValue(QByteArrayView line);
    bool keep(QByteArrayView name, HiveValue::Kind kind, QByteArrayView data);
    bool fail(const QString &reason);

    QByteArray m_streamedKey;
    StreamedValue m_onValue;
    std::unique_ptr<ValuePlaces> m_places; // of the streamed key's values
    HiveParseResult m_result;
    QByteArray m_partial; // the start of a line that the next piece ends
    int m_lineNumber = 0;
    qint64 m_lineStart = 0; // where the line being read starts in the text
    qint64 m_lineEnd = 0; // and where the next one starts
    qint64 m_streamedStart = -1;
    qint64 m_streamedEnd = -1;
    bool m_streamedTwice = false;
    HiveKey *m_key = nullptr;
    bool m_streaming = false; // in the streamed key
    std::optional<HiveValue> m_continued; // a dword:/hex: value whose line ended in "\"
    QByteArray m_comments; // ";" lines not yet placed
    QByteArray m_name, m_data; // reused for quoted texts that hold escapes
};

// The whole text at once. skippedKey: as streamedKey above, without onValue.
HiveParseResult parseHive(const QByteArray &text, QByteArrayView skippedKey);

// The text of a hive: the header (after the byte order mark the file had), then each key with its
// values, the comments where they were, LF line ends. Inside quotes
// only "\", '"', LF and CR are escaped; every other byte is written as it is.
// writeHive hands the text to sink in pieces of about a megabyte, without holding it whole.
QByteArray writeHive(const Hive &hive);
// rangeKey/range: where the key at that path went in the text (as HiveReader::streamedRange()).
void writeHive(const Hive &hive, const ByteSink &sink, QByteArrayView rangeKey = QByteArrayView(),
    std::pair<qint64, qint64> *range = nullptr);

// True when a key path can be written as a header line and read back as the same key: no empty
// component, no line feed, no NUL.
bool isWritableKeyPath(QByteArrayView path);
