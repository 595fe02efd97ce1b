// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of up/down arrows attached to a line edit. The edit takes any text; the arrows (and the
// Up/Down keys in the edit) step a position within [minimum, maximum], without wrapping, and
// write it into the edit as plain decimal text. An edit whose text is more than a number (a
// number with a unit) can be given a stepper of its own for such texts.
class UpDown : public QWidget
{
    Q_OBJECT

public:
    // The text one step up (delta 1) or down (-1) from the edit's text; nothing for a text it does
    // not step, which then steps as a plain number.
    using Stepper = std::function<std::optional<QString>(const QString &text, int delta)>;

    UpDown(QLineEdit *buddy, QWidget *parent);

    void setRange(int minimum, int maximum);
    int position() const { return m_position; }
    void setPosition(int position);
    void setStepper(Stepper stepper) { m_stepper = std::move(stepper); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int delta);

    QLineEdit *m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    Stepper m_stepper;
};
