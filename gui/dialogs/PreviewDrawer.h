// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include "gui/dialogs/PreviewPainter.h"

// Draws the edit dialog's preview away from the window's thread: a large picture takes a second
// or more to decode, and the dialog answers meanwhile. One drawing at a time; one asked for while
// another runs waits, and a newer one takes its place. Only the newest comes back.
class PreviewDrawer : public QObject
{
    Q_OBJECT

public:
    struct Drawing
    {
        QImage bitmap; // already filled with the desktop colour
        QByteArray FileName;
        PreviewItem Item = PreviewItem::None;
        QSize screenSize;
    };

    explicit PreviewDrawer(QObject *parent = nullptr);
    // A drawing still running ends on its own; its result is dropped.
    ~PreviewDrawer() override;

    void draw(Drawing drawing);
    // Forgets what was asked: nothing comes back until the next draw().
    void cancel();
    // Whether a drawing asked for has not come back yet.
    bool busy() const { return m_delivered != m_asked; }

Q_SIGNALS:
    // The newest drawing: Bitmap with the picture on it, or complete false when it could not be drawn
    // (the bitmap is then only partly drawn).
    void drawn(const QImage &bitmap, bool complete);

private:
    struct Shared;

    void arrived(quint64 number, const QImage &bitmap, bool complete);
    // Runs the drawings asked for, one after another, until none waits (on a pool thread).
    static void drawWaiting(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    quint64 m_asked = 0;
    quint64 m_delivered = 0;
};
