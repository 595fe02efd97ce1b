// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "core/WallpaperItem.h"

class Rotation;

// A picture on one monitor, by the monitor's name.
struct MonitorStatus
{
    QByteArray monitor;
    QByteArray name;
    QByteArray file;
    QString style;

    bool operator==(const MonitorStatus &) const = default;
};

// What a command from outside may ask about the rotation: whether it runs, its interval in
// seconds, its order, and the picture shown last (empty until this copy has shown one; the
// primary monitor's with a picture for each monitor), and then each monitor's picture when each
// has its own.
struct RotationStatus
{
    bool active = false;
    qint64 interval = 0;
    QString order;
    QByteArray name;
    QByteArray file;
    QString style;
    QList<MonitorStatus> monitors;

    bool operator==(const RotationStatus &) const = default;
};

// The order in use, as commands and D-Bus name it: "random", "cycle".
QString orderText(const Rotation &rotation);

// Follows the rotation and keeps the picture it showed last. The entry itself may be edited or
// deleted later; the picture on the screen stays what was shown.
class StatusSource : public QObject
{
    Q_OBJECT

public:
    explicit StatusSource(const Rotation &rotation, QObject *parent = nullptr);

    RotationStatus status() const;

Q_SIGNALS:
    // A picture was shown or rotation was switched, and the status differs from the last one told.
    void changed(const RotationStatus &status);

private:
    void follow();
    void noteMonitors();

    const Rotation &m_rotation;
    std::optional<TWallpaperItem> m_shown;
    QList<MonitorStatus> m_monitors;
    RotationStatus m_told;
};
