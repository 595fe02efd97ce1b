#pragma once

#include <QLabel>

// A label that acts on a click: pressed and released with the left button over it, as a button
// would. It has the look of a link (blue, underlined, hand cursor).
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
