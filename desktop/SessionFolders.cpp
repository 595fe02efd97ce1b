// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SessionFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace {

// Resolves a session's base folders from the environment map it is handed, not from the program's
// own variables. An unset, empty or relative value counts as missing, and each lookup then falls
// back one step, down to the user database for the home folder.
QString home(const SessionEnvironment &environment)
{
    const QString fromSession = environment.value(QStringLiteral("HOME"));
    if (QDir::isAbsolutePath(fromSession))
        return fromSession;
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QFile::decodeName(entry->pw_dir) : QString();
}

QString folder(const SessionEnvironment &environment, const char *variable, const char *underHome)
{
    const QString value = environment.value(QLatin1String(variable));
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // HOME "/home/ann/" with ".config" gives "/home/ann/.config", as cleanPath drops the doubled
    // slash. With no home found at all the result is "/.config".
    return QDir::cleanPath(home(environment) + QLatin1Char('/') + QLatin1String(underHome));
}

} // namespace

QString sessionConfigFolder(const SessionEnvironment &environment)
{
    return folder(environment, "XDG_CONFIG_HOME", ".config");
}

QString sessionStateFolder(const SessionEnvironment &environment)
{
    return folder(environment, "XDG_STATE_HOME", ".local/state");
}

QString sessionCacheFolder(const SessionEnvironment &environment)
{
    return folder(environment, "XDG_CACHE_HOME", ".cache");
}

QString sessionRuntimeFolder(const SessionEnvironment &environment)
{
    const QString value = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : sessionCacheFolder(environment);
}
