// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/DisplayLoss.h"

#include <atomic>
#include <memory>

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

namespace {

std::atomic<DisplayLoss *> g_watcher = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message is printed first: it says why the program ends.
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
    DisplayLoss *watcher = g_watcher.load();
    if (watcher == nullptr || type != QtWarningMsg || !DisplayLoss::tellsOfLoss(message))
        return;
    if (QThread::currentThread() == watcher->thread()) {
        watcher->runOnce();
        return;
    }
    // The GUI thread is alive and runs its loop; the end of the process waits for it, within a
    // bound, so that a GUI thread that waits for this one cannot hold the end for ever.
    const auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(watcher, [watcher, done] {
        watcher->runOnce();
        done->release();
    });
    done->tryAcquire(1, DisplayLoss::ActionTimeoutMs);
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> action, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
{
    g_watcher = this;
    g_previousHandler = qInstallMessageHandler(handleMessage);
}

DisplayLoss::~DisplayLoss()
{
    g_watcher = nullptr;
    qInstallMessageHandler(g_previousHandler);
}

bool DisplayLoss::tellsOfLoss(const QString &message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"))
        || message.startsWith(QLatin1String("The Wayland connection broke"))
        || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void DisplayLoss::runOnce()
{
    if (m_ran)
        return;
    m_ran = true;
    m_action();
}
