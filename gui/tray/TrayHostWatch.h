// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QDBusServiceWatcher;

// Whether a tray host of either kind is there, and word when that may have changed: the X server
// tells when the system tray selection changes owner (XFixes), the session bus when the
// StatusNotifierWatcher comes or goes or a host registers with it. Nothing is polled, so that a
// desktop without a tray costs nothing while the program waits for one.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TrayHostWatch(QObject *parent);
    ~TrayHostWatch() override;

    // Whether a tray host (of either kind) is there now: a round trip to each.
    static bool hostAvailable();

Q_SIGNALS:
    // A host may have come or gone; hostAvailable() tells which.
    void changed();

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private Q_SLOTS:
    void statusNotifierHostRegistered();

private:
    void watchSelection();

    QDBusServiceWatcher *m_watcher = nullptr;
    quint32 m_selection = 0; // the system tray selection's atom, 0 without X
    quint8 m_selectionNotify = 0; // the XFixes selection notify event's type, 0 without XFixes
};
