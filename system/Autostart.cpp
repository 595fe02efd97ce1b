// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "system/AppError.h"

Autostart::Autostart(QString filePath, QString executable)
    : m_filePath(std::move(filePath))
    , m_executable(std::move(executable))
{ }

QString Autostart::defaultFilePath(const QProcessEnvironment &environment)
{
    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!QDir::isAbsolutePath(configHome))
        configHome = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart/") + QLatin1String(EntryName);
}

bool Autostart::isEnabled() const
{
    return QFileInfo(m_filePath).isFile();
}

QString desktopExecArgument(const QString &argument)
{
    // Characters that need no quoting; anything else is quoted, and inside the quotes the four
    // characters the Exec key reserves are escaped with a backslash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    const bool quote = !plain.match(argument).hasMatch();
    QString exec;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            exec += QLatin1Char('%'); // "%%" is a percent sign, not a field code
        else if (quote && QStringLiteral("\"`$\\").contains(c))
            exec += QLatin1Char('\\');
        exec += c;
    }
    if (quote)
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    // The key's value is a string: its backslashes are escaped once more.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return exec;
}

QString Autostart::execLine() const
{
    // The loaders that start the entries at login (GLib's, systemd's generator) look for the file
    // the Exec key names before they undo its "%%": a program whose path holds a percent sign
    // would be skipped as missing. Started through env, whose path is plain, it is found, and
    // the path reaches env unescaped.
    if (m_executable.contains(QLatin1Char('%')))
        return QStringLiteral("/usr/bin/env ") + desktopExecArgument(m_executable);
    return desktopExecArgument(m_executable);
}

QByteArray Autostart::entryText() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tapestrel\n"
                          "Comment=Changes the desktop wallpaper from a list of pictures\n"
                          "Exec=%1\n"
                          "Icon=org.orvendale.Tapestrel\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execLine())
        .toUtf8();
}

void Autostart::setEnabled(bool enabled) const
{
    const auto fail = [this](const QString &reason) {
        return AppError(QStringLiteral("Cannot change the autostart entry %1: %2").arg(m_filePath, reason));
    };
    if (!enabled) {
        QFile file(m_filePath);
        if (file.exists() && !file.remove())
            throw fail(file.errorString());
        return;
    }
    // A line break would end the Exec line early and start a key of the path's choosing.
    if (m_executable.contains(QLatin1Char('\n')) || m_executable.contains(QLatin1Char('\r')))
        throw fail(QStringLiteral("the program's path holds a line break"));
    // systemd's autostart generator drops a backslash from the path however it is escaped, and
    // then finds no program: the entry would start nothing at login.
    if (m_executable.contains(QLatin1Char('\\')))
        throw fail(QStringLiteral("the program's path '%1' holds a backslash, which the desktops cannot "
                                  "start a program from; move it to a folder without one")
                       .arg(m_executable));
    if (!QDir().mkpath(QFileInfo(m_filePath).path()))
        throw fail(QStringLiteral("its folder cannot be made"));
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText()) < 0 || !file.commit())
        throw fail(file.errorString());
}
