// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/PixbufFormats.h"

#include <QFile>

// Decides WebP support by a plain text search of GDK-PixBuf's loader list, loading no module.
bool pixbufLoadsWebP()
{
    QString list = qEnvironmentVariable("GDK_PIXBUF_MODULE_FILE");
    if (list.isEmpty())
        list = QStringLiteral(TAPESTREL_PIXBUF_LOADERS_CACHE);
    QFile file(list);
    // A list that cannot be opened counts as no WebP.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"image/webp\"");
}
