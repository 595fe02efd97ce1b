// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ErrorText.h"

// Ends error text with a full stop, testing for emptiness before back() reads it.
QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
