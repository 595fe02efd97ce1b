// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SwaybgProcesses.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <unistd.h>

#include <QFile>

namespace {

// Gives an empty array when the file cannot be opened, as when the process has ended since it was
// listed; the callers take empty to mean there is nothing to read.
QByteArray readProcFile(pid_t pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

} // namespace

quint64 SwaybgProcesses::startTime(pid_t pid)
{
    // Field 22 of /proc/PID/stat. The command name before it is in parentheses and may hold
    // blanks, so fields are counted after the last ")".
    const QByteArray stat = readProcFile(pid, "stat");
    // The "+ 2" steps over ") ", so fields[0] is field 3 (the state) and field 22 is at index 19.
    // In "812 (swaybg) S 1 ..." the list begins at "S". An empty stat splits into a single empty
    // field and gives 0.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

quint64 SwaybgProcesses::now()
{
    // The boot-time clock goes on counting while the machine is suspended, as the start times in
    // /proc do, so the two can be compared.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = quint64(::sysconf(_SC_CLK_TCK));
    // Multiplied before dividing, or the fraction of a second would be lost: at 100 ticks a
    // second, 12 s and 340000000 ns give 1200 + 34 = 1234.
    return quint64(now.tv_sec) * ticks + quint64(now.tv_nsec) * ticks / 1000000000u;
}

QList<pid_t> SwaybgProcesses::find(const QByteArray &variable, const QByteArray &Value)
{
    const QByteArray wanted = variable + '=' + Value;
    QList<std::pair<quint64, pid_t>> found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return {};
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not wholly a number, such as "self", where the parse stops at a
        // letter.
        if (pid <= 0 || *end != '\0')
            continue;
        if (readProcFile(pid_t(pid), "comm").trimmed() != "swaybg")
            continue;
        // A zombie keeps its name but neither arguments nor environment.
        const QList<QByteArray> environment = readProcFile(pid_t(pid), "environ").split('\0');
        // Whole entries are compared, so a longer value that merely begins with Value does not
        // match.
        if (environment.contains(wanted) && !arguments(pid_t(pid)).isEmpty())
            found.append({ startTime(pid_t(pid)), pid_t(pid) });
    }
    ::closedir(proc);
    // Pairs compare by start time first, then by process id when two started in the same tick.
    std::sort(found.begin(), found.end());
    QList<pid_t> pids;
    for (const auto &f : found)
        pids << f.second;
    return pids;
}

QList<QByteArray> SwaybgProcesses::arguments(pid_t pid)
{
    QByteArray all = readProcFile(pid, "cmdline");
    if (all.isEmpty())
        return {};
    // Left in place, it would make split add an empty argument at the end.
    all.chop(1); // the last argument's NUL
    return all.split('\0');
}

ShownWallpaper SwaybgProcesses::shown(const QList<QByteArray> &arguments)
{
    struct Group
    {
        QByteArray output = "*";
        QByteArray image;
        QByteArray mode;
    };
    QList<Group> groups { Group {} };
    // Starts after the program's name and stops where no value can follow, so an option left last
    // without its value is ignored. Each known option also skips its value, so a picture named
    // "-o" does not open a group.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QByteArray &option = arguments[i];
        const QByteArray &value = arguments[i + 1];
        if (option == "-o" || option == "--output") {
            groups.append({ value, {}, {} });
            ++i;
        } else if (option == "-i" || option == "--image") {
            groups.last().image = value;
            ++i;
        } else if (option == "-m" || option == "--mode") {
            groups.last().mode = value;
            ++i;
        } else if (option == "-c" || option == "--color") {
            ++i;
        }
    }
    // With "-o DP-1 -i a.png -o * -i b.png" this finds b.png; without the second group, the search
    // below finds a.png.
    const auto every = std::find_if(
        groups.cbegin(), groups.cend(), [](const Group &g) { return g.output == "*" && !g.image.isEmpty(); });
    const auto any
        = std::find_if(groups.cbegin(), groups.cend(), [](const Group &g) { return !g.image.isEmpty(); });
    const auto chosen = every != groups.cend() ? every : any;
    if (chosen == groups.cend())
        return {};
    ShownWallpaper shown;
    shown.FileName = chosen->image;
    // swaybg's default mode is stretch.
    if (chosen->mode == "center")
        shown.Style = DesktopStyle::Center;
    else if (chosen->mode == "tile")
        shown.Style = DesktopStyle::Tile;
    else if (chosen->mode.isEmpty() || chosen->mode == "stretch")
        shown.Style = DesktopStyle::Stretch;
    else if (chosen->mode == "fit")
        shown.Style = DesktopStyle::Fit;
    else if (chosen->mode == "fill")
        shown.Style = DesktopStyle::Fill;
    else
        return {};
    return shown;
}
