// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QLabel;

// Writes "<n> images processed" into a label as an import counts, repainting it at most once per
// display frame: an import of many thousand images calls setCount for each one, far more often
// than a screen can show. Whenever the label is painted it shows the count of that moment; a
// count that arrives between frames is shown at the next frame. It lives as long as its label.
class ProgressCounter : public QObject
{
    Q_OBJECT

public:
    explicit ProgressCounter(QLabel *text);

    void setCount(int count);
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text() const;
    void paintNow();
    int frameMilliseconds() const;

    QLabel *m_text;
    int m_count = 0;
    QElapsedTimer m_sinceLastPaint;
    QTimer m_nextFrame;
};
