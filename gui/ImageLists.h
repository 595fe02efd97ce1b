// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QStringList>

// One list of toolbar pictures, by index. The pictures are our SVG resources, named
// ":/icons/NN-what.svg" (normal), "NN-what-hot.svg" (under the mouse) and "NN-what-disabled.svg".
class ImageList : public QObject
{
public:
    enum class Kind
    {
        Normal,
        Hot,
        Disabled
    };

    ImageList(Kind kind, const QString &name, QObject *parent);

    int count() const { return int(m_files.size()); }
    QString file(int index) const;

private:
    QStringList m_files;
};

// The icon a button or menu item shows for an image index: the normal picture, the hot one under
// the mouse, the grey one while disabled, where the lists have them.
QIcon buttonIcon(const ImageList &normal, const ImageList &hot, const ImageList &disabled, int index);
