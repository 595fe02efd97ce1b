// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/StatusText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace {

// Writes a status as lines or as JSON, and reads the tab-separated lines back. Both line forms
// come from the same field list through lines and differ only in the separator; readStatusLines
// builds its expected keys from that list too, so writer and reader agree on names and order.
// Values are escaped on the way out and unescaped on the way in, which keeps one field to one
// line. The JSON form goes its own way through jsonString.
QByteArray escaped(const QByteArray &value)
{
    QByteArray text;
    text.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::optional<QByteArray> unescaped(QByteArrayView text)
{
    QByteArray value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        // Steps onto the escaped character, so a pair is consumed together: two backslashes and an
        // n give a backslash and an n, not a line feed. A lone backslash at the end is refused.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            value += '\\';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return value;
}

// The value is held raw; lines escapes it when writing.
struct Field
{
    QByteArray key;
    QByteArray value;
};

// The order is part of the format: readStatusLines takes these values by position, so a field
// added or moved here must be matched there.
QList<Field> fields(const RotationStatus &status)
{
    return {
        { "active", status.active ? "true" : "false" },
        { "interval", QByteArray::number(status.interval) },
        { "order", status.order.toUtf8() },
        { "name", status.name },
        { "file", status.file },
        { "style", status.style.toUtf8() },
    };
}

// Four fields for each monitor, after the status's own.
QList<Field> monitorFields(const MonitorStatus &monitor)
{
    return {
        { "monitor", monitor.monitor },
        { "monitor name", monitor.name },
        { "monitor file", monitor.file },
        { "monitor style", monitor.style.toUtf8() },
    };
}
// Must equal the number of fields monitorFields returns, as readStatusLines steps through the
// monitors by it.
constexpr qsizetype MonitorFields = 4;

QByteArray lines(const RotationStatus &status, const char *separator)
{
    QList<Field> all = fields(status);
    for (const MonitorStatus &monitor : status.monitors)
        all += monitorFields(monitor);
    QByteArray text;
    for (const Field &field : all)
        text += field.key + separator + escaped(field.value) + '\n';
    return text;
}

QByteArray jsonString(const QByteArray &utf8)
{
    // The array's brackets around one compact string.
    const QByteArray array
        = QJsonDocument(QJsonArray { QString::fromUtf8(utf8) }).toJson(QJsonDocument::Compact);
    // For the value a, the array is the five bytes ["a"]; taking three from index 1 leaves "a"
    // with its quotes.
    return array.mid(1, array.size() - 2);
}

// Each monitor's picture, where each has its own: nothing otherwise.
QByteArray monitorsJson(const QList<MonitorStatus> &monitors)
{
    if (monitors.isEmpty())
        return {};
    QByteArray text = ",\"monitors\":[";
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const MonitorStatus &m = monitors[i];
        text += (i ? ",{\"monitor\":" : "{\"monitor\":") + jsonString(m.monitor)
            + ",\"name\":" + jsonString(m.name) + ",\"file\":" + jsonString(m.file)
            + ",\"style\":" + jsonString(m.style.toUtf8()) + '}';
    }
    return text + ']';
}

} // namespace

QByteArray statusLines(const RotationStatus &status)
{
    return lines(status, "\t");
}

std::optional<RotationStatus> readStatusLines(const QByteArray &text)
{
    QList<QByteArray> rows = text.split('\n');
    // Text that ends in a line feed splits with one empty piece at the end; anything else there
    // means the last line was cut off. Empty text passes here and fails the row count below.
    if (rows.isEmpty() || !rows.last().isEmpty())
        return std::nullopt;
    rows.removeLast();
    QList<Field> expected = fields(RotationStatus());
    const qsizetype ownFields = expected.size();
    // With six fields of its own and four for each monitor, 6, 10 or 14 rows pass, while 8 do not.
    if (rows.size() < ownFields || (rows.size() - ownFields) % MonitorFields != 0)
        return std::nullopt;
    while (expected.size() < rows.size())
        expected += monitorFields(MonitorStatus());
    QList<QByteArray> values;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype tab = rows[i].indexOf('\t');
        // Only the first tab separates; later ones belong to the value. Keys must come in exactly
        // the expected order.
        if (tab < 0 || rows[i].left(tab) != expected[i].key)
            return std::nullopt;
        const std::optional<QByteArray> value = unescaped(QByteArrayView(rows[i]).sliced(tab + 1));
        if (!value)
            return std::nullopt;
        values << *value;
    }
    RotationStatus status;
    bool numeric = false;
    status.active = values[0] == "true";
    status.interval = values[1].toLongLong(&numeric);
    // Only the exact words true and false are accepted, and the interval must parse as a whole
    // number.
    if (!numeric || (!status.active && values[0] != "false"))
        return std::nullopt;
    status.order = QString::fromUtf8(values[2]);
    status.name = values[3];
    status.file = values[4];
    status.style = QString::fromUtf8(values[5]);
    // The first monitor takes values 6 to 9, the next 10 to 13; the row count check keeps i + 3 in
    // range.
    for (qsizetype i = ownFields; i < values.size(); i += MonitorFields)
        status.monitors.append({ values[i], values[i + 1], values[i + 2], QString::fromUtf8(values[i + 3]) });
    return status;
}

QByteArray plainStatus(const RotationStatus &status)
{
    return lines(status, ": ");
}

QByteArray jsonStatus(const RotationStatus &status)
{
    // Joined by hand to keep this key order, since QJsonObject would sort the keys.
    return "{\"active\":" + QByteArray(status.active ? "true" : "false") + ",\"interval\":"
        + QByteArray::number(status.interval) + ",\"order\":" + jsonString(status.order.toUtf8())
        + ",\"name\":" + jsonString(status.name) + ",\"file\":" + jsonString(status.file)
        + ",\"style\":" + jsonString(status.style.toUtf8()) + monitorsJson(status.monitors) + "}\n";
}
