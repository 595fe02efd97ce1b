// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/HiveFile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const QByteArray kHeader = QByteArrayLiteral("REGEDIT4");
const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kRoot = QByteArrayLiteral("HKEY_CURRENT_USER");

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
    qsizetype i = 4;
    while (i < data.size() && isHexDigit(data[i]))
        ++i;
    return i > 4 && data.sliced(i).startsWith("):");
}

// The first byte of [p, end) that is one of the Count bytes of stop, or end, a byte at a time.
template<size_t Count>
const char *findFirstOfBytewise(const char *p, const char *end, const char (&stop)[Count])
{
    while (p < end && std::find(std::begin(stop), std::end(stop), *p) == std::end(stop))
        ++p;
    return p;
}

// The same, sixteen bytes at a time where the processor has SSE2 (every x86-64 does): quoted
// texts make up nearly all of a settings file of a million entries, some 90 MB.
#ifdef __SSE2__
template<size_t Count> const char *findFirstOf(const char *p, const char *end, const char (&stop)[Count])
{
    if (end - p < 16)
        return findFirstOfBytewise(p, end, stop);
    __m128i wanted[Count];
    for (size_t i = 0; i < Count; ++i)
        wanted[i] = _mm_set1_epi8(stop[i]);
    // One bit per byte of the sixteen at from that is one of stop.
    const auto hitsAt = [&wanted](const char *from) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
        for (size_t i = 1; i < Count; ++i)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[i]));
        return unsigned(_mm_movemask_epi8(hits));
    };
    while (end - p >= 16) {
        if (const unsigned mask = hitsAt(p))
            return p + std::countr_zero(mask);
        p += 16;
    }
    if (p == end)
        return end;
    // The last few bytes: the sixteen that end at end (already read up to p), without the bits of
    // those before p.
    const unsigned mask = hitsAt(end - 16) >> (16 - (end - p));
    return mask ? p + std::countr_zero(mask) : end;
}
#else
template<size_t Count> const char *findFirstOf(const char *p, const char *end, const char (&stop)[Count])
{
    return findFirstOfBytewise(p, end, stop);
}
#endif

const char kQuoteOrBackslash[] = { '"', '\\' };
const char kEscaped[] = { '"', '\\', '\n', '\r' };

// Reads a quoted text starting at line[pos] == '"'. On success, pos is just past the closing quote.
// A text without escapes (nearly every one) is not copied: out refers to it in place, in the
// line. A text with escapes is unescaped into unescaped (whose capacity is reused), and out refers
// to that. Either way out lasts only until the next line.
std::optional<QString> readQuoted(
    QByteArrayView line, qsizetype &pos, QByteArrayView &out, QByteArray &unescaped)
{
    ++pos;
    const qsizetype n = line.size();
    const char *p = line.data();
    qsizetype end = findFirstOf(p + pos, p + n, kQuoteOrBackslash) - p;
    if (end < n && p[end] == '"') {
        out = QByteArrayView(p + pos, end - pos);
        pos = end + 1;
        return std::nullopt;
    }

    unescaped.resize(0);
    QByteArray &built = unescaped;
    const auto done = [&] {
        out = built;
        return std::nullopt;
    };
    while (pos < n) {
        // Copy the plain run up to the next quote or backslash in one go.
        end = findFirstOf(p + pos, p + n, kQuoteOrBackslash) - p;
        built.append(p + pos, end - pos);
        pos = end;
        if (pos == n)
            break;
        if (p[pos] == '"') {
            ++pos;
            return done();
        }
        if (pos + 1 == n)
            break;
        switch (p[pos + 1]) {
        case '\\':
            built.append('\\');
            break;
        case '"':
            built.append('"');
            break;
        case 'n':
            built.append('\n');
            break;
        case 'r':
            built.append('\r');
            break;
        default:
            return QStringLiteral("unknown escape \"\\%1\" in quoted text")
                .arg(QChar::fromLatin1(p[pos + 1]));
        }
        pos += 2;
    }
    return QStringLiteral("quoted text is not closed on its line");
}

// Collects written text and hands it on in pieces of about a megabyte, so that a hive of a million
// values is never held a second time as text. Bytes are copied straight into one buffer: a value
// is written in eight small parts, and a million values make eight million of them.
class PieceWriter
{
public:
    explicit PieceWriter(const ByteSink &sink)
        : m_sink(sink)
        , m_buffer(new char[kPiece])
    { }

    void put(char c)
    {
        if (m_used == kPiece)
            flush();
        m_buffer[m_used++] = c;
    }
    void put(QByteArrayView bytes)
    {
        const char *p = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            if (m_used == kPiece)
                flush();
            const qsizetype n = std::min(left, kPiece - m_used);
            std::memcpy(m_buffer.get() + m_used, p, size_t(n));
            m_used += n;
            p += n;
            left -= n;
        }
    }
    void flush()
    {
        if (m_used > 0)
            m_sink(QByteArrayView(m_buffer.get(), m_used));
        m_flushed += m_used;
        m_used = 0;
    }
    // How many bytes were written so far.
    qint64 written() const { return m_flushed + m_used; }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    const ByteSink &m_sink;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    qint64 m_flushed = 0;
};

void appendQuoted(PieceWriter &out, QByteArrayView text)
{
    out.put('"');
    const char *p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; (i = findFirstOf(p + i, p + n, kEscaped) - p) < n; ++i) {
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
        out.put(QByteArrayView(p + start, i - start));
        out.put(QByteArrayView(escape, 2));
        start = i + 1;
    }
    out.put(QByteArrayView(p + start, n - start));
    out.put('"');
}

} // namespace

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
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_slots[i];
        if (slot == 0)
            return qsizetype(i);
        if (m_hashes[slot - 1] == hash && equalIgnoringAsciiCase(m_values[slot - 1].name, name))
            return qsizetype(i);
    }
}

void HiveKey::grow()
{
    m_slots.assign(std::max<size_t>(16, m_slots.size() * 2), 0);
    const size_t mask = m_slots.size() - 1;
    for (size_t v = 0; v < m_values.size(); ++v) {
        size_t i = m_hashes[v] & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = quint32(v + 1);
    }
}

const HiveValue *HiveKey::find(QByteArrayView name) const
{
    if (m_slots.empty())
        return nullptr;
    const quint32 slot = m_slots[size_t(slotOf(name, registryNameHash(name)))];
    return slot == 0 ? nullptr : &m_values[slot - 1];
}

void HiveKey::set(HiveValue value)
{
    if ((m_values.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = registryNameHash(value.name);
    const qsizetype i = slotOf(value.name, hash);
    if (const quint32 slot = m_slots[size_t(i)]) {
        HiveValue &existing = m_values[slot - 1];
        existing.kind = value.kind;
        existing.data = std::move(value.data);
        return;
    }
    m_slots[size_t(i)] = quint32(m_values.size() + 1);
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

HiveKey &Hive::create(const QByteArray &path)
{
    if (HiveKey *key = find(path))
        return *key;
    m_index.emplace(path, m_keys.size());
    m_keys.push_back(std::make_unique<HiveKey>(path));
    return *m_keys.back();
}

void Hive::erase(const QByteArray &path)
{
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

bool isWritableKeyPath(QByteArrayView path)
{
    if (path.isEmpty())
        return true;
    if (path.contains('\n') || path.contains('\0'))
        return false;
    if (path.front() == '\\' || path.back() == '\\')
        return false;
    return !path.contains("\\\\");
}

// Where each value of the streamed key goes among the key's values, without holding their names
// as long as they are "0", "1", "2", ... in that order, as every save writes them: such a name
// can only repeat as a number below the count. Other names (added by hand) are remembered.
class HiveReader::ValuePlaces
{
public:
    size_t place(QByteArrayView name)
    {
        const std::optional<size_t> number = plainNumber(name);
        if (number && m_others.empty() && *number == m_count) {
            m_numbered = ++m_count;
            return m_count - 1;
        }
        if (number && *number < m_numbered)
            return *number;
        const auto [it, added] = m_others.try_emplace(name.toByteArray(), m_count);
        if (added)
            ++m_count;
        return it->second;
    }

private:
    // The number a name spells in plain decimal ("0", "17"; not "017", "+1" or ""), if any.
    static std::optional<size_t> plainNumber(QByteArrayView name)
    {
        size_t value = 0;
        if (name.isEmpty() || name.size() > 18 || (name.size() > 1 && name.front() == '0'))
            return std::nullopt;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (error != std::errc() || end != name.data() + name.size())
            return std::nullopt;
        return value;
    }

    size_t m_count = 0; // places given so far
    size_t m_numbered = 0; // places 0 .. m_numbered - 1 belong to the names "0", "1", ...
    std::unordered_map<QByteArray, size_t, RegistryNameHash, RegistryNameEqual> m_others;
};

HiveReader::HiveReader(QByteArrayView streamedKey, StreamedValue onValue)
    : m_streamedKey(streamedKey.toByteArray())
    , m_onValue(std::move(onValue))
{
    if (streamedKey.isNull())
        m_streamedKey = QByteArray();
    if (m_onValue)
        m_places = std::make_unique<ValuePlaces>();
}

HiveReader::~HiveReader() = default;

bool HiveReader::fail(const QString &reason)
{
    m_result.error = HiveSyntaxError { m_lineNumber, reason };
    m_result.hive = Hive();
    return false;
}

bool HiveReader::feed(QByteArrayView piece)
{
    if (m_result.error)
        return false;
    const char *p = piece.data();
    const char *const end = p + piece.size();
    // Lines end in LF or CR LF; one that the piece cuts is finished by the next piece.
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            m_partial.append(p, end - p);
            break;
        }
        bool ok = true;
        if (m_partial.isEmpty()) {
            m_lineEnd = m_lineStart + (lf - p) + 1;
            ok = takeLine(QByteArrayView(p, lf - p));
        } else {
            m_partial.append(p, lf - p);
            m_lineEnd = m_lineStart + m_partial.size() + 1;
            ok = takeLine(m_partial);
            m_partial.resize(0);
        }
        m_lineStart = m_lineEnd;
        if (!ok)
            return false;
        p = lf + 1;
    }
    return true;
}

HiveParseResult HiveReader::finish()
{
    // The last line may lack its line end; a text that is empty, or only a byte order mark, has no
    // line at all.
    if (!m_result.error && !m_partial.isEmpty() && !(m_lineNumber == 0 && m_partial == kUtf8ByteOrderMark)) {
        m_lineEnd = m_lineStart + m_partial.size();
        takeLine(std::exchange(m_partial, QByteArray()));
    }
    if (!m_result.error) {
        if (m_lineNumber == 0)
            fail(QStringLiteral("the file does not start with the line REGEDIT4"));
        else if (m_continued)
            fail(QStringLiteral("the file ends inside a continued value"));
        else
            m_result.hive.m_epilogue = std::move(m_comments);
    }
    return std::move(m_result);
}

bool HiveReader::takeLine(QByteArrayView line)
{
    ++m_lineNumber;
    if (line.endsWith('\r'))
        line.chop(1);

    if (m_lineNumber == 1) {
        // Editors on other systems put a byte order mark before the header; it is kept for the save.
        if (line.startsWith(kUtf8ByteOrderMark)) {
            line = line.sliced(kUtf8ByteOrderMark.size());
            m_result.hive.m_byteOrderMark = true;
        }
        if (line != kHeader)
            return fail(QStringLiteral("the file does not start with the line REGEDIT4"));
        return true;
    }

    if (m_continued) {
        // Kept as written, without the stray CRs a line end may carry (they would turn into part
        // of the value once the file is written with LF line ends); a trailing "\" continues the
        // value on the next line.
        while (line.endsWith('\r'))
            line.chop(1);
        m_continued->data.append('\n');
        m_continued->data.append(line);
        if (line.endsWith('\\'))
            return true;
        const HiveValue value = *std::exchange(m_continued, std::nullopt);
        return keep(value.name, value.kind, value.data);
    }

    if (isBlank(line))
        return true;
    if (line.startsWith(';')) {
        // Comment lines stay where the person put them: before the value that follows them, at
        // the end of the key (or of the header) when a key line follows, or at the end of the
        // file. Without stray CRs, which would come back as a line end of their own.
        QByteArrayView comment = line;
        while (comment.endsWith('\r'))
            comment.chop(1);
        m_comments.append(comment).append('\n');
        return true;
    }

    if (line.startsWith('[')) {
        // Comments after the streamed key's last value belong to that key: its lines run to here.
        if (m_streaming && !m_comments.isEmpty())
            m_streamedEnd = m_lineStart;
        if (!m_comments.isEmpty()) {
            if (m_key)
                m_key->m_trailingComments.append(m_comments);
            else
                m_result.hive.m_preamble.append(m_comments);
            m_comments.clear();
        }
        const QByteArrayView header = trimTrailingBlanks(line);
        if (!header.endsWith(']'))
            return fail(QStringLiteral("a key line must end with \"]\""));
        const QByteArrayView full = header.sliced(1, header.size() - 2);
        if (!startsWithIgnoringAsciiCase(full, kRoot))
            return fail(QStringLiteral("keys must lie under HKEY_CURRENT_USER"));
        QByteArrayView path = full.sliced(kRoot.size());
        if (!path.isEmpty()) {
            if (!path.startsWith('\\'))
                return fail(QStringLiteral("keys must lie under HKEY_CURRENT_USER"));
            path = path.sliced(1);
            if (path.isEmpty() || !isWritableKeyPath(path))
                return fail(QStringLiteral("the key path has an empty part"));
        }
        m_key = &m_result.hive.create(path.toByteArray());
        m_streaming = !m_streamedKey.isNull() && equalIgnoringAsciiCase(path, m_streamedKey);
        if (m_streaming) {
            m_streamedTwice = m_streamedStart >= 0;
            m_streamedStart = m_lineStart;
            m_streamedEnd = m_lineEnd;
        }
        return true;
    }

    if (!line.startsWith('"') && !line.startsWith('@'))
        return fail(QStringLiteral("the line is neither a key, a value nor a comment"));
    if (!m_key)
        return fail(QStringLiteral("a value comes before the first key"));
    return takeValue(line);
}

bool HiveReader::takeValue(QByteArrayView line)
{
    QByteArrayView name;
    QByteArrayView data;
    qsizetype p = 0;
    if (line.startsWith('@')) {
        p = 1;
    } else if (const auto problem = readQuoted(line, p, name, m_name)) {
        return fail(*problem);
    }
    if (p >= line.size() || line[p] != '=')
        return fail(QStringLiteral("the value name must be followed by \"=\""));
    ++p;

    if (p < line.size() && line[p] == '"') {
        if (const auto problem = readQuoted(line, p, data, m_data))
            return fail(*problem);
        if (!isBlank(line.sliced(p)))
            return fail(QStringLiteral("text follows the closing quote"));
        return keep(name, HiveValue::Kind::Text, data);
    }
    if (!startsWithOtherKindTag(line.sliced(p)))
        return fail(QStringLiteral("the value is neither quoted text nor dword:, hex: or hex(N):"));
    data = line.sliced(p);
    while (data.endsWith('\r'))
        data.chop(1);
    if (data.endsWith('\\')) {
        m_continued = HiveValue { name.toByteArray(), HiveValue::Kind::Other, data.toByteArray() };
        return true;
    }
    return keep(name, HiveValue::Kind::Other, data);
}

bool HiveReader::keep(QByteArrayView name, HiveValue::Kind kind, QByteArrayView data)
{
    if (m_streaming) {
        m_streamedEnd = m_lineEnd;
        m_comments.clear();
        if (m_onValue) {
            const HiveValue value { QByteArray::fromRawData(name.data(), name.size()), kind,
                QByteArray::fromRawData(data.data(), data.size()) };
            m_onValue(m_places->place(name), value);
        }
        return true;
    }
    // The hive gets copies of its own: name and data refer to the line.
    HiveValue value { name.toByteArray(), kind, data.toByteArray() };
    if (!m_comments.isEmpty()) {
        const HiveValue *existing = m_key->find(value.name);
        const size_t index = existing ? size_t(existing - m_key->m_values.data()) : m_key->m_values.size();
        m_key->m_commentsBefore[index].append(std::exchange(m_comments, QByteArray()));
    }
    m_key->set(std::move(value));
    return true;
}

std::pair<qint64, qint64> HiveReader::streamedRange() const
{
    if (m_streamedStart < 0 || m_streamedTwice || m_result.error)
        return { 0, 0 };
    return { m_streamedStart, m_streamedEnd };
}

HiveParseResult parseHive(const QByteArray &text, QByteArrayView skippedKey)
{
    HiveReader reader(skippedKey);
    reader.feed(text);
    return reader.finish();
}

namespace {

void appendValue(PieceWriter &out, QByteArrayView name, HiveValue::Kind kind, QByteArrayView data)
{
    if (name.isEmpty())
        out.put('@');
    else
        appendQuoted(out, name);
    out.put('=');
    if (kind == HiveValue::Kind::Text)
        appendQuoted(out, data);
    else
        out.put(data);
    out.put('\n');
}

} // namespace

void HiveKey::materialise()
{
    GeneratedValues generated = std::exchange(m_generated, GeneratedValues());
    for (size_t i = 0; i < generated.count; ++i) {
        QByteArray text;
        generated.textOf(i, text);
        set(HiveValue { QByteArray::number(qulonglong(i)), HiveValue::Kind::Text, text });
    }
}

void writeHive(
    const Hive &hive, const ByteSink &sink, QByteArrayView rangeKey, std::pair<qint64, qint64> *range)
{
    PieceWriter out(sink);
    if (range)
        *range = { 0, 0 };
    if (hive.m_byteOrderMark)
        out.put(kUtf8ByteOrderMark);
    out.put(kHeader);
    out.put('\n');
    out.put(hive.m_preamble);
    for (const auto &key : hive.keys()) {
        out.put('\n');
        const qint64 keyStart = out.written();
        out.put('[');
        out.put(kRoot);
        if (!key->path().isEmpty()) {
            out.put('\\');
            out.put(key->path());
        }
        out.put("]\n");
        for (size_t i = 0; i < key->values().size(); ++i) {
            const HiveValue &value = key->values()[i];
            out.put(key->commentsBefore(i));
            appendValue(out, value.name, value.kind, value.data);
        }
        // Generated values are written straight from what textOf makes, through one reused text.
        const GeneratedValues &generated = key->generated();
        QByteArray text;
        char name[24];
        for (size_t i = 0; i < generated.count; ++i) {
            const char *const nameEnd = std::to_chars(name, name + sizeof name, i).ptr;
            text.resize(0);
            generated.textOf(i, text);
            appendValue(out, QByteArrayView(name, nameEnd - name), HiveValue::Kind::Text, text);
        }
        if (range && !rangeKey.isNull() && equalIgnoringAsciiCase(key->path(), rangeKey))
            *range = { keyStart, out.written() };
        out.put(key->trailingComments());
    }
    out.put(hive.m_epilogue);
    out.flush();
}

QByteArray writeHive(const Hive &hive)
{
    QByteArray text;
    writeHive(hive, [&text](QByteArrayView piece) { text.append(piece); });
    return text;
}
