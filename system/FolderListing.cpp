// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FolderListing.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>

namespace {

// Whether the entry is a regular file, or a link that leads to one. The entry's own type from the
// folder answers for almost every entry without touching the file; only links and file systems
// that do not report types cost a stat.
bool isRegularFile(int folder, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    // Follows links: a link counts as what it points to, and one that leads nowhere (or into a
    // loop, or somewhere we may not look) is no file at all.
    struct stat status;
    return ::fstatat(folder, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

} // namespace

FolderListing::FolderListing(const QByteArray &folder)
{
    // Opened as a folder first, so that a file given as the folder fails here and the entries can
    // be looked up relative to it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *const dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }

    // A read error ends the listing like the end of the folder does: what was read stays listed.
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (!isRegularFile(fd, *entry))
            continue;
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        if (!QByteArrayView(entry->d_name, length).isValidUtf8()) {
            ++m_skipped;
            continue;
        }
        m_starts.push_back(m_names.size());
        m_names.append(entry->d_name, length + 1);
    }
    ::closedir(dir);

    // strcmp compares bytes as unsigned values: plain byte order, whatever the locale.
    const char *const names = m_names.constData();
    std::sort(m_starts.begin(), m_starts.end(),
        [names](qsizetype a, qsizetype b) { return std::strcmp(names + a, names + b) < 0; });
}

QByteArray FolderListing::name(qsizetype index) const
{
    return QByteArray(m_names.constData() + m_starts[size_t(index)]);
}
