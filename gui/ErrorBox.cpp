// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ErrorBox.h"

#include <QMessageBox>

#include "system/ErrorText.h"

void showErrorBox(const QString &message)
{
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("Tapestrel"), errorBoxText(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    // exec() runs an event loop of its own: the caller waits here, while timers and other events
    // still get through.
    box.exec();
}
