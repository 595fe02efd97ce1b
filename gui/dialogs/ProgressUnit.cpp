// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/ProgressUnit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "gui/dialogs/DialogLook.h"

TProgressForm::TProgressForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Processing..."));
    // Fixed size, a title bar with a close box only, above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint);
    setFixedSize(279, 66);
    setCursor(Qt::WaitCursor);

    Button = new QPushButton(QStringLiteral("Button"), this);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setGeometry(102, 32, 75, 25);

    // A fixed place: the text changes with every image and must not move or resize anything.
    Text = new QLabel(QStringLiteral("Text"), this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setGeometry(7, 8, 265, 13);

    connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(Button); });
    scaleToDesktopFont(*this);
}

void TProgressForm::ButtonClick(QObject *)
{
    close();
}

void TProgressForm::keyPressEvent(QKeyEvent *event)
{
    // Only the button and the close box stop an import; Escape is no cancel here.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressForm::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
}
