#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Answers the next modal window from inside its own event loop, as a user would: the handler is
// called with the window once it is the active modal widget.
inline void whenModalOpens(std::function<void(QWidget *)> handler)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, handler] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            handler(modal);
        }
    });
    poll->start();
}

// What a message box showed, captured as it closes.
struct ShownBox
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool shown = false;
};

// Presses the box's default (or only) button once its contents are noted.
inline void noteAndCloseNextBox(ShownBox *box)
{
    whenModalOpens([box](QWidget *modal) {
        auto *message = qobject_cast<QMessageBox *>(modal);
        if (!message) {
            modal->close();
            return;
        }
        box->shown = true;
        box->caption = message->windowTitle();
        box->text = message->text();
        box->icon = message->icon();
        for (QAbstractButton *button : message->buttons())
            box->buttons << button->text();
        QAbstractButton *press = message->defaultButton();
        if (!press)
            press = message->buttons().value(0);
        if (press)
            press->click();
        else
            message->close();
    });
}
