// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

// An executable's version record, as the build writes it into the file (resources/VersionRecord.cmake).
// Each version is four 16-bit numbers held in two words: major in the high and minor in the low
// half of the first (MS) word, release and build in the second (LS) word.
struct VersionRecord
{
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    // The text entries: FileDescription, ProductName, FileVersion, ProductVersion, ...
    QMap<QString, QString> strings;
};

// Reads the version record of the ELF file at path without running it. Raises an error naming the
// file and the reason when the file cannot be read, is not an ELF file, holds no record, or holds
// a damaged one.
VersionRecord readVersionRecord(const QString &path);
