// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small dialog a long folder import shows: a line of text and one button that stops it. The
// import creates it, shows it modelessly, watches whether it is still visible and frees it.
// Closing it (the button or the close box) only hides it.
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *parent = nullptr);

    // Components, by the names they are known by.
    QPushButton *Button = nullptr;
    QLabel *Text = nullptr;

    void ButtonClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
