// libFuzzer harness for the settings file parser and the entry text parser. Its oracle: whatever
// is accepted reads back the same after being written out again.

#include <cstdint>
#include <cstdlib>

#include <QList>

#include "platform/AppError.h"
#include "platform/HiveFile.h"
#include "wallpaper/EntryText.h"

namespace {

// An accepted entry writes out to a text that reads back as the same entry (unless that text is
// longer than the part that is read).
void checkEntry(QByteArrayView line)
{
    TWallpaperItem item;
    try {
        item = ParseEntryLine(line);
    } catch (const AppError &) {
        return;
    }
    if (item.FileName.contains('!'))
        std::abort();
    const QByteArray text = EntryText(item);
    if (text.size() > kMaxEntryTextLength)
        return;
    const TWallpaperItem back = ParseEntryLine("0=" + text);
    if (back.Style != item.Style || back.FileName != item.FileName || back.Name != item.Name)
        std::abort();
    if (EntryText(back) != text)
        std::abort();
}

// Parse, write, parse again: the second reading must write out to the very same bytes.
void checkFile(QByteArrayView input)
{
    const HiveParseResult first = ParseHive(QByteArray::fromRawData(input.data(), input.size()));
    if (first.error)
        return;
    const QByteArray written = WriteHive(first.hive);
    const HiveParseResult second = ParseHive(written);
    if (second.error || WriteHive(second.hive) != written)
        std::abort();
    for (const auto &key : first.hive.keys()) {
        for (const HiveValue &value : key->values()) {
            if (value.kind == HiveValue::Kind::Text)
                checkEntry(value.name + '=' + value.data);
        }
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
    const HiveParseResult back = ParseHive(WriteHive(hive));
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
    checkEntry(input);
    checkWriter(input);
    return 0;
}
