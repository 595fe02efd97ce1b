// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/HelpFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "system/AppError.h"

namespace {
const QString HelpFileName = QStringLiteral("Tapestrel.html");
}

QString findHelpFile(const QString &executableDir)
{
    const QString besideExecutable = QDir(executableDir).filePath(HelpFileName);
    if (QFileInfo::exists(besideExecutable))
        return besideExecutable;
    // Installed: the data folder beside the program's own bin folder, wherever the tree was put
    // (a package installs under /usr whatever prefix the build was made for); then the folder the
    // build was made for.
    for (const QString &dataDir : { QDir(executableDir).filePath(QStringLiteral(TAPESTREL_DATA_DIR_FROM_BIN)),
             QStringLiteral(TAPESTREL_DATA_DIR) }) {
        const QString installed = QDir(dataDir).filePath(HelpFileName);
        if (QFileInfo::exists(installed))
            return installed;
    }
    // Neither exists: keep the path beside the executable, so that the error names it.
    return besideExecutable;
}

void openHelpTopic(const QString &helpFile, const QString &topic)
{
    if (!QFileInfo(helpFile).isFile())
        throw AppError(QStringLiteral("Cannot find the help file %1").arg(helpFile));
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    url.setFragment(topic);
    if (!QDesktopServices::openUrl(url))
        throw AppError(QStringLiteral("No program could open the help file %1").arg(helpFile));
}
