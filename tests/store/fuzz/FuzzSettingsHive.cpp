// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the settings file parser and the entry text parser. Its oracle: whatever
// is accepted reads back the same after being written out again.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QList>

#include "core/EntryText.h"
#include "settings/HiveFile.h"
#include "system/AppError.h"

namespace {

// An accepted entry writes out to a text that reads back as the same entry (unless that text is
// longer than the part that is read).
void checkEntry(QByteArrayView line)
{
    TWallpaperItem item;
    try {
        item = parseEntryLine(line);
    } catch (const AppError &) {
        return;
    }
    if (item.FileName.contains('!'))
        std::abort();
    const QByteArray text = entryText(item);
    if (text.size() > kMaxEntryTextLength)
        return;
    const TWallpaperItem back = parseEntryLine("0=" + text);
    if (back.Style != item.Style || back.FileName != item.FileName || back.Name != item.Name)
        std::abort();
    if (entryText(back) != text)
        std::abort();
}

// Parse, write, parse again: the second reading must write out to the very same bytes.
void checkFile(QByteArrayView input)
{
    const HiveParseResult first = parseHive(QByteArray::fromRawData(input.data(), input.size()));
    if (first.error)
        return;
    const QByteArray written = writeHive(first.hive);
    const HiveParseResult second = parseHive(written);
    if (second.error || writeHive(second.hive) != written)
        std::abort();
    for (const auto &key : first.hive.keys()) {
        for (const HiveValue &value : key->values()) {
            if (value.kind == HiveValue::Kind::Text)
                checkEntry(value.name + '=' + value.data);
        }
    }
}

// Read a few bytes at a time, as the store reads a file in pieces, the text gives the same hive or
// the same error; a key read as a stream hands over the values (at their places) that it holds.
void checkPieces(QByteArrayView input)
{
    const QByteArray text = QByteArray::fromRawData(input.data(), input.size());
    const HiveParseResult whole = parseHive(text);
    const QByteArray streamed = "Software\\Orvendale\\Tapestrel\\List";
    std::vector<HiveValue> handed;
    HiveReader reader(streamed, [&handed](size_t place, const HiveValue &value) {
        if (place > handed.size())
            std::abort();
        HiveValue copy { QByteArray(value.name.constData(), value.name.size()), value.kind,
            QByteArray(value.data.constData(), value.data.size()) };
        if (place == handed.size())
            handed.push_back(copy);
        else
            handed[place] = copy;
    });
    const qsizetype step = input.isEmpty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 7;
    for (qsizetype at = 0; at < input.size(); at += step) {
        if (!reader.feed(input.sliced(at, std::min(step, input.size() - at))))
            break;
    }
    const HiveParseResult pieces = reader.finish();
    if (bool(whole.error) != bool(pieces.error) || (whole.error && whole.error->line != pieces.error->line))
        std::abort();
    if (whole.error)
        return;
    const HiveKey *list = whole.hive.find(streamed);
    const std::vector<HiveValue> none;
    const std::vector<HiveValue> &want = list ? list->values() : none;
    if (handed.size() != want.size())
        std::abort();
    for (size_t i = 0; i < want.size(); ++i) {
        if (handed[i].name != want[i].name || handed[i].data != want[i].data
            || handed[i].kind != want[i].kind)
            std::abort();
    }
    // The streamed key's values aside, both hives are written alike.
    Hive trimmed = parseHive(text, streamed).hive;
    if (writeHive(trimmed) != writeHive(pieces.hive))
        std::abort();

    // A save that skips the streamed key's lines (as it does in a file it knows) and then erases
    // that key writes what a save that read everything writes.
    const auto [from, to] = reader.streamedRange();
    if (to > from) {
        HiveReader rest(streamed);
        rest.feed(input.first(from));
        rest.feed(input.sliced(to));
        HiveParseResult cut = rest.finish();
        if (cut.error)
            std::abort();
        cut.hive.erase(streamed);
        trimmed.erase(streamed);
        if (writeHive(cut.hive) != writeHive(trimmed))
            std::abort();
    }
}

// Names and texts made of any bytes are written so that they read back exactly.
void checkWriter(QByteArrayView input)
{
    Hive hive;
    HiveKey &key = hive.create("Software\\Orvendale\\Tapestrel\\List");
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> out;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= input.size(); ++i) {
            if (i == input.size() || input[i] == '\xfe') {
                out.append(input.sliced(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }();
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        HiveValue value { parts[i].toByteArray(), HiveValue::Kind::Text, parts[i + 1].toByteArray() };
        key.set(value);
    }
    const HiveParseResult back = parseHive(writeHive(hive));
    if (back.error || back.hive.keys().size() != 1)
        std::abort();
    const auto &got = back.hive.keys()[0]->values();
    const auto &want = key.values();
    if (got.size() != want.size())
        std::abort();
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].name != want[i].name || got[i].data != want[i].data || got[i].kind != want[i].kind)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFile(input);
    checkPieces(input);
    checkEntry(input);
    checkWriter(input);
    return 0;
}
