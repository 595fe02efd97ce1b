// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/UpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "system/IntegerText.h"

// Stacks an up and a down button for a line edit and turns clicks and the edit's own Up and Down
// keys into steps of one. Both routes end in step(), which offers the text to the optional stepper
// first and otherwise moves m_position through setPosition(). The edit must already exist, since
// the constructor installs an event filter on it.
UpDown::UpDown(QLineEdit *buddy, QWidget *parent)
    : QWidget(parent)
    , m_buddy(buddy)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *button : { m_up, m_down }) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    m_up->setObjectName(QStringLiteral("Up"));
    m_down->setObjectName(QStringLiteral("Down"));
    // The arrows show no text: screen readers are given what they do.
    m_up->setAccessibleName(QStringLiteral("Up"));
    m_down->setAccessibleName(QStringLiteral("Down"));
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    m_buddy->installEventFilter(this);
}

void UpDown::setRange(int minimum, int maximum)
{
    // Needs minimum <= maximum, as std::clamp requires. Neither the position nor the text changes
    // here.
    m_minimum = minimum;
    m_maximum = maximum;
}

void UpDown::setPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
    m_buddy->setText(QString::number(m_position));
}

void UpDown::step(int delta)
{
    if (m_stepper) {
        // A text the stepper handles leaves m_position as it was.
        if (const auto text = m_stepper(m_buddy->text(), delta)) {
            m_buddy->setText(*text);
            return;
        }
    }
    // The edit may hold a number typed by hand: step from it when it is one within range.
    if (const auto typed = tryStrToInt(m_buddy->text().toUtf8());
        typed && *typed >= m_minimum && *typed <= m_maximum)
        m_position = *typed;
    // With the range 0 to 100, a typed 250 is ignored and the old m_position is stepped; a typed
    // 100 stepped up gives 101, which is clamped back to 100.
    setPosition(m_position + delta);
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            step(key->key() == Qt::Key_Up ? +1 : -1);
            // Consumed, so the edit does not handle the arrow as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
