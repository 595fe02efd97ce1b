// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QByteArray>

// The files of one folder that a folder import looks at, listed once when the object is made.
//
// Listed: regular files directly in the folder, and symbolic links whose target is a regular file.
// Left out: folders (the folder's subfolders are never entered), names starting with "." (hidden
// files, "." and ".."), devices, sockets, pipes and links that lead nowhere.
//
// Names are the bare names as the system stores them (8-bit bytes), in byte order, so the same
// folder always imports in the same order. A regular file whose name is not valid UTF-8 cannot be
// held by the program's texts: it is left out and counted in skippedCount(), for the caller to
// report. A folder that cannot be listed (missing, unreadable, not a folder) gives an empty listing.
//
// The listing is a snapshot: files added to the folder later are not seen, files removed later are
// still named.
class FolderListing
{
public:
    explicit FolderListing(const QByteArray &folder);

    qsizetype count() const { return qsizetype(m_starts.size()); }

    // The index-th name, 0 <= index < count().
    QByteArray name(qsizetype index) const;

    // Regular files left out because their names are not valid UTF-8.
    qsizetype skippedCount() const { return m_skipped; }

private:
    // All names one after another, each ended by a NUL (no file name holds one), and where each
    // starts, in byte order of the names. One block instead of one allocation per name keeps a
    // folder of 100,000 files to a few megabytes.
    QByteArray m_names;
    std::vector<qsizetype> m_starts;
    qsizetype m_skipped = 0;
};
