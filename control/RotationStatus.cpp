// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/RotationStatus.h"

#include "core/Rotation.h"
#include "desktop/WPProc.h"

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
        follow();
    });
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
    return status;
}

void StatusSource::follow()
{
    const RotationStatus now = status();
    if (now == m_told)
        return;
    m_told = now;
    Q_EMIT changed(now);
}
