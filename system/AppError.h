// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// The one kind of error the program raises. Operations throw it with the text the user is meant
// to read; the handler boundary (the application's default error box) shows that text.
class AppError : public std::exception
{
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
