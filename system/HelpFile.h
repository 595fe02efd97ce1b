// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The help page, "Tapestrel.html": beside the executable when run from the build folder, or in
// the data folder the install rules put it in.
QString findHelpFile(const QString &executableDir);

// Opens the help page at a topic (an anchor of the page) in the desktop's viewer. Raises an
// error naming the file when it does not exist or no viewer takes it.
void openHelpTopic(const QString &helpFile, const QString &topic);
