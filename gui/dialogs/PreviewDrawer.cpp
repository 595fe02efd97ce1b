// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/PreviewDrawer.h"

#include <exception>
#include <mutex>
#include <optional>

#include <QThreadPool>

// Passes drawings to one pool task at a time and their results back to the drawer's thread. A
// mutex guards a one-place slot for the waiting drawing, and request numbers tell the current
// result from stale ones. The task shares ownership of this state, so it can outlive the drawer.
struct PreviewDrawer::Shared
{
    std::mutex mutex;
    std::optional<std::pair<quint64, Drawing>> next;
    bool running = false;
    PreviewDrawer *receiver = nullptr; // cleared when the drawer ends
};

PreviewDrawer::PreviewDrawer(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

PreviewDrawer::~PreviewDrawer()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
    m_shared->next.reset();
}

void PreviewDrawer::draw(Drawing drawing)
{
    const std::lock_guard lock(m_shared->mutex);
    // Replaces a drawing still waiting: with 1 running and 2 waiting, a third request leaves only
    // 1 and 3 to be drawn.
    m_shared->next.emplace(++m_asked, std::move(drawing));
    if (m_shared->running)
        return;
    m_shared->running = true;
    QThreadPool::globalInstance()->start([shared = m_shared] { drawWaiting(shared); });
}

void PreviewDrawer::cancel()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->next.reset();
    // The new number makes arrived() drop a running drawing's result, and equal counts make busy()
    // false at once.
    m_delivered = ++m_asked;
}

void PreviewDrawer::arrived(quint64 number, const QImage &bitmap, bool complete)
{
    // An older drawing that finished after a newer one was asked for shows nothing.
    if (number != m_asked)
        return;
    m_delivered = number;
    Q_EMIT drawn(bitmap, complete);
}

void PreviewDrawer::drawWaiting(const std::shared_ptr<Shared> &shared)
{
    for (;;) {
        std::pair<quint64, Drawing> job;
        {
            const std::lock_guard lock(shared->mutex);
            if (!shared->next) {
                // Cleared under the lock that found the slot empty, so a draw() just after this
                // starts a new task.
                shared->running = false;
                return;
            }
            job = std::move(*shared->next);
            shared->next.reset();
        }
        Drawing &drawing = job.second;
        bool drawn = true;
        try {
            QImage picture;
            const QSize screen = drawing.screenSize;
            drawPreview(drawing.bitmap, picture, drawing.FileName, drawing.Item, [screen] { return screen; });
        } catch (const std::exception &) {
            drawn = false;
        }
        const std::lock_guard lock(shared->mutex);
        // Posting under the lock holds the destructor back meanwhile; Qt discards a call still
        // queued when the receiver is destroyed.
        if (PreviewDrawer *receiver = shared->receiver)
            QMetaObject::invokeMethod(
                receiver,
                [receiver, number = job.first, bitmap = std::move(drawing.bitmap), drawn] {
                    receiver->arrived(number, bitmap, drawn);
                },
                Qt::QueuedConnection);
    }
}
