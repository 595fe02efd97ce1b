// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether every radio button's circle in a shown window can be seen whole: not cut by the
// button's own size, by its parent's edge or by a sibling drawn over it.

#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

inline void radioCirclesAreWhole(QWidget &window)
{
    const QList<QRadioButton *> radios = window.findChildren<QRadioButton *>();
    QVERIFY(!radios.isEmpty());
    for (QRadioButton *radio : radios) {
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect circle = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const QRegion hidden = QRegion(circle) - radio->visibleRegion();
        QVERIFY2(hidden.isEmpty(),
            qPrintable(QStringLiteral("%1: %2 of its circle cut off")
                           .arg(radio->objectName())
                           .arg(hidden.boundingRect().height())));
    }
}
