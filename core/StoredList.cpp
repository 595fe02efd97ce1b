// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StoredList.h"

#include <algorithm>

#include "core/EntryText.h"
#include "system/AppError.h"

StoredListReader::StoredListReader(std::vector<std::unique_ptr<TWallpaperItem>> &items)
    : m_items(items)
{ }

void StoredListReader::take(size_t place, const HiveValue &value)
{
    if (place == m_items.size())
        m_items.emplace_back();
    else
        m_items[place].reset();
    m_wrongKind.erase(place);
    m_unparsable.erase(place);
    if (value.kind != HiveValue::Kind::Text) {
        m_wrongKind.emplace(place, QByteArray(value.name.constData(), value.name.size()));
        return;
    }
    // Stored texts end at their first NUL, as the registry's C strings do.
    QByteArrayView text = value.data;
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    if (text.isEmpty())
        return;
    try {
        // The line is "name=text": a name that holds "=" puts its rest before the text.
        const qsizetype equals = value.name.indexOf('=');
        if (equals < 0) {
            m_items[place] = std::make_unique<TWallpaperItem>(parseEntryText(text));
        } else {
            m_line.resize(0);
            m_line.append(QByteArrayView(value.name).sliced(equals + 1)).append('=').append(text);
            m_items[place] = std::make_unique<TWallpaperItem>(parseEntryText(m_line));
        }
    } catch (const AppError &error) {
        m_unparsable.emplace(place, error.message());
    }
}

void StoredListReader::finish()
{
    // The values are read together: one of another kind stops the load before the first entry.
    if (!m_wrongKind.empty()) {
        const QByteArray name = m_wrongKind.begin()->second;
        m_items.clear();
        throw AppError(QStringLiteral("Invalid data type for '%1'").arg(QString::fromUtf8(name)));
    }
    QString stop;
    if (!m_unparsable.empty()) {
        m_items.resize(m_unparsable.begin()->first);
        stop = m_unparsable.begin()->second;
    }
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    if (!stop.isNull())
        throw AppError(stop);
}

void StoredListReader::drop()
{
    m_items.clear();
    m_wrongKind.clear();
    m_unparsable.clear();
}
