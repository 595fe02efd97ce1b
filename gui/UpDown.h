#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of up/down arrows attached to a line edit. The edit takes any text; the arrows (and the
// Up/Down keys in the edit) step a position within [minimum, maximum], without wrapping, and
// write it into the edit as plain decimal text.
class UpDown : public QWidget
{
    Q_OBJECT

public:
    UpDown(QLineEdit *buddy, QWidget *parent);

    void setRange(int minimum, int maximum);
    int position() const { return m_position; }
    void setPosition(int position);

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
};
