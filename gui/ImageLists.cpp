// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ImageLists.h"

#include <QDir>
#include <QRegularExpression>

namespace {

QStringList filesOfKind(ImageList::Kind kind)
{
    // The lazy +? leaves the suffix to the second group: "03-add-hot.svg" gives "03" and "-hot",
    // where a greedy match would take "-hot" into the name.
    static const QRegularExpression pattern(QStringLiteral("^(\\d\\d)-[a-z0-9-]+?(-hot|-disabled)?\\.svg$"));
    const QString wanted = kind == ImageList::Kind::Hot ? QStringLiteral("-hot")
        : kind == ImageList::Kind::Disabled             ? QStringLiteral("-disabled")
                                                        : QString();
    QStringList files;
    const QDir dir(QStringLiteral(":/icons"));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        const auto match = pattern.match(name);
        // Without a suffix the second capture is a null string, which equals the empty one wanted
        // for Normal.
        if (!match.hasMatch() || match.captured(2) != wanted)
            continue;
        const int index = match.captured(1).toInt();
        // Numbers may have gaps: 07 arriving at an empty list makes it 8 long, with 0 to 6 left
        // empty.
        if (files.size() <= index)
            files.resize(index + 1);
        files[index] = dir.filePath(name);
    }
    return files;
}

} // namespace

ImageList::ImageList(Kind kind, const QString &name, QObject *parent)
    : QObject(parent)
    , m_files(filesOfKind(kind))
{
    setObjectName(name);
}

QString ImageList::file(int index) const
{
    // An index out of range gives the same empty string as a gap, which buttonIcon skips.
    return index >= 0 && index < m_files.size() ? m_files.at(index) : QString();
}

QIcon buttonIcon(const ImageList &normal, const ImageList &hot, const ImageList &disabled, int index)
{
    QIcon icon;
    const auto add = [&](const ImageList &list, QIcon::Mode mode) {
        const QString file = list.file(index);
        if (file.isEmpty())
            return;
        icon.addFile(file, QSize(), mode); // SVG: one file serves every size
    };
    // For a mode that gets no file, QIcon derives a picture from the others.
    add(normal, QIcon::Normal);
    add(hot, QIcon::Active);
    add(disabled, QIcon::Disabled);
    return icon;
}
