// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/RotationStatus.h"

#include "core/Rotation.h"
#include "desktop/WPProc.h"

// Turns the rotation's signals into one changed signal, sent only when the status differs from the
// last one told. A picture shown is copied into m_shown, noteMonitors rebuilds the list of
// monitors, and follow then compares a fresh status with m_told. That order matters: comparing
// first would use the old monitors.
QString orderText(const Rotation &rotation)
{
    return orderName(rotation.order());
}

StatusSource::StatusSource(const Rotation &rotation, QObject *parent)
    : QObject(parent)
    , m_rotation(rotation)
{
    // The interval and the order change only with an Apply, which switches rotation as well.
    connect(&rotation, &Rotation::activeChanged, this, &StatusSource::follow);
    connect(&rotation, &Rotation::shown, this, [this](const TWallpaperItem &item) {
        m_shown = item;
        noteMonitors();
        follow();
    });
    connect(&rotation, &Rotation::shownAgain, this, [this] {
        noteMonitors();
        follow();
    });
    // The starting status is recorded without a signal, so the first one tells of a departure from
    // it.
    m_told = status();
}

RotationStatus StatusSource::status() const
{
    RotationStatus status;
    status.active = m_rotation.active();
    status.interval = m_rotation.interval();
    status.order = orderText(m_rotation);
    if (m_shown) {
        status.name = m_shown->Name;
        status.file = m_shown->FileName;
        status.style = StyleName(m_shown->Style);
    }
    status.monitors = m_monitors;
    return status;
}

void StatusSource::noteMonitors()
{
    m_monitors.clear();
    const std::vector<MonitorItem> &shown = m_rotation.onMonitors();
    // One picture on every monitor is the status's own picture.
    if (shown.size() == 1 && shown.front().monitor.isEmpty())
        return;
    for (const MonitorItem &m : shown)
        m_monitors.append({ m.monitor, m.item.Name, m.item.FileName, StyleName(m.item.Style) });
}

void StatusSource::follow()
{
    const RotationStatus now = status();
    if (now == m_told)
        return;
    // Stored before the signal goes out, so a slot that leads back here compares with the new
    // status.
    m_told = now;
    Q_EMIT changed(now);
}
