// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Answers the next modal window from inside its own event loop, as a user would: while the
// watcher lives, the handler is called with the first window that becomes the active modal one.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> handler)
        : m_handler(std::move(handler))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                m_poll.stop();
                m_handler(modal);
            }
        });
        m_poll.start();
    }
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;

private:
    std::function<void(QWidget *)> m_handler;
    QTimer m_poll;
};

// The next message box: what it showed, noted before its default (or only) button is pressed.
class BoxWatcher
{
public:
    BoxWatcher()
        : m_watcher([this](QWidget *modal) { note(modal); })
    { }

    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;

private:
    void note(QWidget *modal)
    {
        auto *message = qobject_cast<QMessageBox *>(modal);
        if (!message) {
            modal->close();
            return;
        }
        shown = true;
        caption = message->windowTitle();
        text = message->text();
        icon = message->icon();
        for (QAbstractButton *button : message->buttons())
            buttons << button->text();
        QAbstractButton *press = message->defaultButton();
        if (!press)
            press = message->buttons().value(0);
        if (press)
            press->click();
        else
            message->close();
    }

    ModalWatcher m_watcher;
};
