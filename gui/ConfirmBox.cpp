// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ConfirmBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

void centreOnScreen(QWidget &box)
{
    // A box not shown yet lacks its final size, which centring needs; so this runs after the text
    // and buttons are set.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}

bool ask(const QString &question, QMessageBox::StandardButton byDefault)
{
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setDefaultButton(byDefault);
    // Esc and the window's close button both answer No, whichever button is the default, so
    // dismissing the box never counts as agreement.
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    centreOnScreen(box);
    // exec() returns only once the box is closed, so the box can live on the stack.
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool confirm(const QString &question)
{
    return ask(question, QMessageBox::Yes);
}

bool confirmNo(const QString &question)
{
    return ask(question, QMessageBox::No);
}

void showMessage(const QString &message)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tapestrel"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    centreOnScreen(box);
    box.exec();
}
