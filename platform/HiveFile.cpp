/*
 * Reads a registry hive in REGEDIT4 text form into keys and values held in memory, and writes it
 * back with its comments in place. ParseHive goes through the text line by line, and
 * HiveKey::set() stores each value in file order beside a hash table that finds it by name. Texts
 * without escapes point into the source text, so the hive keeps that text alive in m_source.
 * WriteHive walks the keys in order and hands the result to a sink in pieces. Names and paths are
 * compared without regard to ASCII case, and the hash folds case the same way so that the two
 * agree.
 */
#include "platform/HiveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const QByteArray kHeader = QByteArrayLiteral("REGEDIT4");
const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kRoot = QByteArrayLiteral("HKEY_CURRENT_USER");

// Folds A to Z only, whatever the locale. Bytes of multi-byte UTF-8 characters pass unchanged, so
// accented letters that differ in case count as different.
char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

bool startsWithIgnoringAsciiCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && equalIgnoringAsciiCase(text.first(prefix.size()), prefix);
}

quint32 registryNameHash(QByteArrayView name)
{
    // FNV-1a over the folded bytes.
    quint32 h = 2166136261u;
    for (const char c : name) {
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be
        // sign-extended and flip the upper 24 bits of the hash as well.
        h ^= static_cast<unsigned char>(foldAscii(c));
        h *= 16777619u;
    }
    return h;
}

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

QByteArrayView trimTrailingBlanks(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The type tags of values that are not text: dword:, hex: and hex(N):.
bool startsWithOtherKindTag(QByteArrayView data)
{
    if (startsWithIgnoringAsciiCase(data, "dword:") || startsWithIgnoringAsciiCase(data, "hex:"))
        return true;
    if (!startsWithIgnoringAsciiCase(data, "hex("))
        return false;
    // Starts after "hex(" and requires at least one digit: "hex(2):" passes and "hex():" does not.
    // What follows the tag is not checked.
    qsizetype i = 4;
    while (i < data.size() && isHexDigit(data[i]))
        ++i;
    return i > 4 && data.sliced(i).startsWith("):");
}

// Reads a quoted text starting at line[pos] == '"'. On success, pos is just past the closing quote.
// A text without escapes (nearly every one) is not copied: out refers to it in place, in the
// parsed text that the hive keeps.
std::optional<QString> readQuoted(QByteArrayView line, qsizetype &pos, QByteArray &out)
{
    // The result is the problem, so an empty optional means success. The caller must have checked
    // that line[pos] is the opening quote.
    ++pos;
    const qsizetype n = line.size();
    const char *p = line.data();
    qsizetype end = pos;
    while (end < n && p[end] != '"' && p[end] != '\\')
        ++end;
    if (end < n && p[end] == '"') {
        out = QByteArray::fromRawData(p + pos, end - pos);
        pos = end + 1;
        return std::nullopt;
    }

    // An escape was met, or the line ended. pos has not moved from the start of the text, so the
    // slow path below copies everything from there into an array of its own.
    out = QByteArray();
    while (pos < n) {
        // Copy the plain run up to the next quote or backslash in one go.
        end = pos;
        while (end < n && p[end] != '"' && p[end] != '\\')
            ++end;
        out.append(p + pos, end - pos);
        pos = end;
        if (pos == n)
            break;
        if (p[pos] == '"') {
            ++pos;
            return std::nullopt;
        }
        // A backslash at the very end of the line has nothing to escape, so the text counts as not
        // closed.
        if (pos + 1 == n)
            break;
        // These are the four escapes that appendQuoted() writes, so a text survives being saved
        // and read again. In the file, a\\b\"c stands for a\b"c.
        switch (p[pos + 1]) {
        case '\\':
            out.append('\\');
            break;
        case '"':
            out.append('"');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        default:
            return QStringLiteral("unknown escape \"\\%1\" in quoted text")
                .arg(QChar::fromLatin1(p[pos + 1]));
        }
        pos += 2;
    }
    return QStringLiteral("quoted text is not closed on its line");
}

void appendQuoted(QByteArray &out, QByteArrayView text)
{
    out.append('"');
    const char *p = text.data();
    const qsizetype n = text.size();
    // start marks the first byte not yet written. Plain bytes are only passed over and then copied
    // as one run when an escape or the end comes: for a"b, that is a, then \", then b.
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        const char *escape = nullptr;
        switch (c) {
        case '\\':
            escape = "\\\\";
            break;
        case '"':
            escape = "\\\"";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            continue;
        }
        out.append(p + start, i - start);
        out.append(escape, 2);
        start = i + 1;
    }
    out.append(p + start, n - start);
    out.append('"');
}

} // namespace

// Must agree with RegistryNameEqual: two names it calls equal need the same hash, or a hash
// container would miss one when asked for the other.
size_t RegistryNameHash::operator()(const QByteArray &name) const noexcept
{
    return registryNameHash(name);
}

bool RegistryNameEqual::operator()(const QByteArray &a, const QByteArray &b) const noexcept
{
    return equalIgnoringAsciiCase(a, b);
}

// The slot that holds name, or the empty slot where it would go.
qsizetype HiveKey::slotOf(QByteArrayView name, quint32 hash) const
{
    // Linear probing in a table whose size is a power of two, which lets the mask replace a
    // modulo. A slot holds the value's index plus one, and 0 means free. The table must not be
    // empty and must have a free slot, or the search for an absent name would not end; set() sees
    // to both by calling grow() first.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_slots[i];
        if (slot == 0)
            return qsizetype(i);
        // The stored hash is compared first, so names are compared byte by byte only when their
        // hashes agree.
        if (m_hashes[slot - 1] == hash && equalIgnoringAsciiCase(m_values[slot - 1].name, name))
            return qsizetype(i);
    }
}

void HiveKey::grow()
{
    // Sizes run 16, 32, 64 and so on. The slots are rebuilt from the stored hashes without
    // comparing names, because the names in m_values are already distinct.
    m_slots.assign(std::max<size_t>(16, m_slots.size() * 2), 0);
    const size_t mask = m_slots.size() - 1;
    for (size_t v = 0; v < m_values.size(); ++v) {
        size_t i = m_hashes[v] & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = quint32(v + 1);
    }
}

// Looks only at stored values; generated ones are not found until materialise() has run. The
// pointer leads into m_values, so a later set() that adds a value can invalidate it.
const HiveValue *HiveKey::find(QByteArrayView name) const
{
    if (m_slots.empty())
        return nullptr;
    const quint32 slot = m_slots[size_t(slotOf(name, registryNameHash(name)))];
    return slot == 0 ? nullptr : &m_values[slot - 1];
}

void HiveKey::set(HiveValue value)
{
    // Keeps the table at most half full: with 16 slots, the ninth value makes it 32. This must
    // come before slotOf(), since growing moves the slots.
    if ((m_values.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = registryNameHash(value.name);
    const qsizetype i = slotOf(value.name, hash);
    if (const quint32 slot = m_slots[size_t(i)]) {
        // A repeated name replaces kind and data only. The value keeps its place and its first
        // spelling, so comments filed under its index still belong to it.
        HiveValue &existing = m_values[slot - 1];
        existing.kind = value.kind;
        existing.data = std::move(value.data);
        return;
    }
    m_slots[size_t(i)] = quint32(m_values.size() + 1);
    // m_hashes runs parallel to m_values, so the two must grow together.
    m_hashes.push_back(hash);
    m_values.push_back(std::move(value));
}

QByteArray HiveKey::commentsBefore(size_t i) const
{
    const auto it = m_commentsBefore.find(i);
    return it == m_commentsBefore.end() ? QByteArray() : it->second;
}

HiveKey *Hive::find(const QByteArray &path) const
{
    const auto it = m_index.find(path);
    return it == m_index.end() ? nullptr : m_keys[it->second].get();
}

// Returns the existing key if there is one, so a key that appears twice in a file is merged. Keys
// sit behind unique_ptr, so the reference stays good while further keys are added.
HiveKey &Hive::create(const QByteArray &path)
{
    if (HiveKey *key = find(path))
        return *key;
    // The size is taken before the push, when it is still the index the new key is about to get.
    m_index.emplace(path, m_keys.size());
    m_keys.push_back(std::make_unique<HiveKey>(path));
    return *m_keys.back();
}

void Hive::erase(const QByteArray &path)
{
    // Matches the key itself and everything beneath it. The backslash test keeps siblings: erasing
    // A\B removes a\b and A\B\C but not A\Bc. An empty path is the root and matches all keys.
    const auto beneath = [&path](const std::unique_ptr<HiveKey> &key) {
        const QByteArray &p = key->path();
        if (path.isEmpty())
            return true;
        if (p.size() == path.size())
            return equalIgnoringAsciiCase(p, path);
        return p.size() > path.size() && p[path.size()] == '\\' && startsWithIgnoringAsciiCase(p, path);
    };
    const auto removed = std::remove_if(m_keys.begin(), m_keys.end(), beneath);
    if (removed == m_keys.end())
        return;
    m_keys.erase(removed, m_keys.end());
    // Removal shifts the keys behind it, so the positions stored in m_index no longer hold.
    reindex();
}

void Hive::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_index.emplace(m_keys[i]->path(), i);
}

QString HiveSyntaxError::describe() const
{
    return QStringLiteral("line %1: %2").arg(line).arg(reason);
}

// Tells whether a path can stand on a key line and be read back. The empty path is the root key. A
// line feed would break the line in two, and a backslash at either end or a doubled one would make
// an empty part. A "]" is allowed, since the parser takes only the last one on the line as the
// end.
bool IsWritableKeyPath(QByteArrayView path)
{
    if (path.isEmpty())
        return true;
    if (path.contains('\n') || path.contains('\0'))
        return false;
    if (path.front() == '\\' || path.back() == '\\')
        return false;
    return !path.contains("\\\\");
}

HiveParseResult ParseHive(const QByteArray &text, QByteArrayView skippedKey)
{
    HiveParseResult result;
    // Shares the text with the hive before any line is read, because readQuoted() may leave names
    // and data that point into it.
    result.hive.m_source = text;
    int lineNumber = 0;
    qsizetype pos = 0;
    // Editors on other systems put a byte order mark before the header; it is kept for the save.
    if (text.startsWith(kUtf8ByteOrderMark)) {
        pos = kUtf8ByteOrderMark.size();
        result.hive.m_byteOrderMark = true;
    }
    bool atEnd = pos >= text.size();

    // Lines end in LF or CR LF; the last one may lack its line end.
    const auto nextLine = [&]() {
        const char *start = text.data() + pos;
        const char *lf = static_cast<const char *>(std::memchr(start, '\n', size_t(text.size() - pos)));
        const qsizetype length = lf ? lf - start : text.size() - pos;
        QByteArrayView line(start, length);
        pos += length + (lf ? 1 : 0);
        // Set as soon as the last byte is consumed, so a final line feed does not produce an extra
        // empty line. Callers check atEnd before asking for a line.
        atEnd = pos >= text.size();
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    const auto fail = [&](const QString &reason) {
        result.error = HiveSyntaxError { lineNumber, reason };
        result.hive = Hive();
        result.hive.m_source = text;
        return std::move(result);
    };

    // The header must match exactly, in upper case and without trailing blanks.
    if (atEnd || nextLine() != kHeader)
        return fail(QStringLiteral("the file does not start with the line REGEDIT4"));

    HiveKey *key = nullptr;
    QByteArray name;
    QByteArray data;
    // Comment lines stay where the person put them: before the value that follows them, at the
    // end of the key (or of the header) when a key line follows, or at the end of the file.
    QByteArray comments;
    bool skipping = false; // in the key whose values are not kept
    const auto placeComments = [&]() {
        if (comments.isEmpty())
            return;
        if (key)
            key->m_trailingComments.append(comments);
        else
            result.hive.m_preamble.append(comments);
        comments.clear();
    };
    while (!atEnd) {
        const QByteArrayView line = nextLine();
        // Blank lines are dropped; WriteHive puts one before each key, so they do not pile up over
        // repeated saves.
        if (isBlank(line))
            continue;
        if (line.startsWith(';')) {
            // Without stray CRs, which would come back as a line end of their own.
            QByteArrayView comment = line;
            while (comment.endsWith('\r'))
                comment.chop(1);
            comments.append(comment).append('\n');
            continue;
        }

        if (line.startsWith('[')) {
            placeComments();
            const QByteArrayView header = trimTrailingBlanks(line);
            if (!header.endsWith(']'))
                return fail(QStringLiteral("a key line must end with \"]\""));
            const QByteArrayView full = header.sliced(1, header.size() - 2);
            if (!startsWithIgnoringAsciiCase(full, kRoot))
                return fail(QStringLiteral("keys must lie under HKEY_CURRENT_USER"));
            QByteArrayView path = full.sliced(kRoot.size());
            if (!path.isEmpty()) {
                // Refuses a longer root name that merely begins with HKEY_CURRENT_USER.
                if (!path.startsWith('\\'))
                    return fail(QStringLiteral("keys must lie under HKEY_CURRENT_USER"));
                path = path.sliced(1);
                // The empty test is needed here because IsWritableKeyPath() accepts an empty path
                // as the root, while a root followed by a lone backslash is an error.
                if (path.isEmpty() || !IsWritableKeyPath(path))
                    return fail(QStringLiteral("the key path has an empty part"));
            }
            key = &result.hive.create(path.toByteArray());
            // A null skippedKey skips nothing, while an empty one that is not null names the root.
            // The key itself is still created.
            skipping = !skippedKey.isNull() && equalIgnoringAsciiCase(path, skippedKey);
            continue;
        }

        if (!line.startsWith('"') && !line.startsWith('@'))
            return fail(QStringLiteral("the line is neither a key, a value nor a comment"));
        if (!key)
            return fail(QStringLiteral("a value comes before the first key"));

        qsizetype p = 0;
        // "@" stands for the value with the empty name, and appendValue() writes an empty name
        // back as "@".
        if (line.startsWith('@')) {
            name.clear();
            p = 1;
        } else if (const auto problem = readQuoted(line, p, name)) {
            return fail(*problem);
        }
        if (p >= line.size() || line[p] != '=')
            return fail(QStringLiteral("the value name must be followed by \"=\""));
        ++p;

        HiveValue value;
        value.name = name;
        if (p < line.size() && line[p] == '"') {
            if (const auto problem = readQuoted(line, p, data))
                return fail(*problem);
            if (!isBlank(line.sliced(p)))
                return fail(QStringLiteral("text follows the closing quote"));
            value.data = data;
        } else if (startsWithOtherKindTag(line.sliced(p))) {
            // Kept as written, without the stray CRs a line end may carry (they would turn into
            // part of the value once the file is written with LF line ends); a trailing "\"
            // continues the value on the next line.
            const auto withoutCrs = [](QByteArrayView part) {
                while (part.endsWith('\r'))
                    part.chop(1);
                return part;
            };
            value.kind = HiveValue::Kind::Other;
            QByteArrayView part = withoutCrs(line.sliced(p));
            value.data = part.toByteArray();
            // Continuation lines are joined with a line feed and keep their backslashes, so
            // WriteHive can write the data back unquoted and unchanged.
            while (part.endsWith('\\')) {
                if (atEnd)
                    return fail(QStringLiteral("the file ends inside a continued value"));
                part = withoutCrs(nextLine());
                value.data.append('\n');
                value.data.append(part);
            }
        } else {
            return fail(QStringLiteral("the value is neither quoted text nor dword:, hex: or hex(N):"));
        }
        // Values of the skipped key have been checked for syntax like any other, so an error in
        // them still fails the parse. Comments before them go with them.
        if (skipping) {
            comments.clear();
            continue;
        }
        // Comments are filed under the index the value has or is about to get. If the first value
        // of a key is repeated later, the comments before the repeat join those at index 0. This
        // must precede set(), which moves the name away and may move m_values.
        if (!comments.isEmpty()) {
            const HiveValue *existing = key->find(value.name);
            const size_t index = existing ? size_t(existing - key->m_values.data()) : key->m_values.size();
            key->m_commentsBefore[index].append(std::exchange(comments, QByteArray()));
        }
        key->set(std::move(value));
    }
    result.hive.m_epilogue = std::move(comments);
    return result;
}

namespace {

// Collects written text and hands it on in pieces, so that a hive of a million values is never
// held a second time as text.
class PieceWriter
{
public:
    explicit PieceWriter(const ByteSink &sink)
        : m_sink(sink)
    {
        // The spare eighth leaves room for the value that crosses the limit, so a usual one does
        // not make the buffer grow.
        m_out.reserve(kPiece + kPiece / 8);
    }

    QByteArray &out() { return m_out; }
    void maybeFlush()
    {
        if (m_out.size() >= kPiece)
            flush();
    }
    // The sink receives a view of a buffer that is reused afterwards, so it must use or copy the
    // bytes before it returns.
    void flush()
    {
        if (!m_out.isEmpty())
            m_sink(m_out);
        m_out.resize(0); // keeps the capacity
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    const ByteSink &m_sink;
    QByteArray m_out;
};

void appendValue(QByteArray &out, QByteArrayView name, HiveValue::Kind kind, QByteArrayView data)
{
    if (name.isEmpty())
        out.append('@');
    else
        appendQuoted(out, name);
    out.append('=');
    if (kind == HiveValue::Kind::Text)
        appendQuoted(out, data);
    else
        out.append(data);
    out.append('\n');
}

} // namespace

void HiveKey::materialise()
{
    // The generated values are taken out first, so that the key does not hold them in both forms.
    // Each is then stored under its index as a decimal name, the name WriteHive would give it, and
    // replaces a stored value of that name.
    GeneratedValues generated = std::exchange(m_generated, GeneratedValues());
    for (size_t i = 0; i < generated.count; ++i)
        set(HiveValue { QByteArray::number(qulonglong(i)), HiveValue::Kind::Text, generated.textOf(i) });
}

void WriteHive(const Hive &hive, const ByteSink &sink)
{
    PieceWriter writer(sink);
    QByteArray &out = writer.out();
    if (hive.m_byteOrderMark)
        out.append(kUtf8ByteOrderMark);
    out.append(kHeader);
    out.append('\n');
    out.append(hive.m_preamble);
    for (const auto &key : hive.keys()) {
        out.append("\n[");
        out.append(kRoot);
        if (!key->path().isEmpty()) {
            out.append('\\');
            out.append(key->path());
        }
        out.append("]\n");
        for (size_t i = 0; i < key->values().size(); ++i) {
            const HiveValue &value = key->values()[i];
            out.append(key->commentsBefore(i));
            appendValue(out, value.name, value.kind, value.data);
            writer.maybeFlush();
        }
        const GeneratedValues &generated = key->generated();
        char name[24];
        // Generated values are turned into text one at a time and follow the stored ones. 24
        // characters are enough for the 20 digits of the largest 64-bit index.
        for (size_t i = 0; i < generated.count; ++i) {
            const int length = std::snprintf(name, sizeof name, "%zu", i);
            appendValue(out, QByteArrayView(name, length), HiveValue::Kind::Text, generated.textOf(i));
            writer.maybeFlush();
        }
        out.append(key->trailingComments());
    }
    out.append(hive.m_epilogue);
    // PieceWriter does not flush when destroyed, so the last piece would be lost without this
    // call.
    writer.flush();
}

QByteArray WriteHive(const Hive &hive)
{
    QByteArray text;
    WriteHive(hive, [&text](QByteArrayView piece) { text.append(piece); });
    return text;
}
