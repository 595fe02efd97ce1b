// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>

// Starting the program at login, the XDG way: a desktop entry in the user's autostart folder.
// Its presence is the setting; there is nothing else to keep in step with it.
class Autostart
{
public:
    // The entry's file name, the program's reverse-DNS id.
    static constexpr const char *EntryName = "org.orvendale.Tapestrel.desktop";

    // filePath is where the entry goes; executable is what it starts.
    Autostart(QString filePath, QString executable);

    // $XDG_CONFIG_HOME/autostart/<EntryName>, or ~/.config/... when XDG_CONFIG_HOME is unset or
    // not absolute, as the XDG base directory rules say.
    static QString defaultFilePath(const QProcessEnvironment &environment);

    const QString &filePath() const { return m_filePath; }
    bool isEnabled() const;
    // Writes the entry (all or nothing) or removes it; throws AppError naming the file and the
    // reason when that fails.
    void setEnabled(bool enabled) const;

    // The entry's text.
    QByteArray entryText() const;

private:
    QString execLine() const;

    QString m_filePath;
    QString m_executable;
};

// One argument of a desktop entry's Exec key, quoted where it needs to be and escaped twice
// over, first for the Exec key's own rules and then as a string value: whatever the path holds,
// the desktop starts exactly that file with no other argument.
QString desktopExecArgument(const QString &argument);
