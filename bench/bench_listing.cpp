// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a folder of 100,000 files for the folder import, beside `find DIR -maxdepth 1 -type f |
// wc -l` on the same folder in the same run.
// Usage: bench_listing [FOLDER]   (default: the system's temp folder; the files are made in a new
// folder inside it and removed afterwards)
// The folder holds 80,000 files with image extensions in mixed case, 20,000 other files and 10
// subfolders named like images. "ours" is the listing plus the image test on every name, in
// process, as the import walks it; find runs as a whole process, the way a user would.

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchFigures.h"
#include "desktop/WPProc.h"
#include "system/FolderListing.h"
#include "system/IntegerText.h"

namespace {

constexpr int kImages = 80000;
constexpr int kOthers = 20000;
constexpr int kRuns = 15;
constexpr int kWarmups = 2;

const char *const kImageExtensions[] = { ".jpg", ".JPG", ".jpeg", ".Jpeg", ".bmp", ".BMP", ".JpG" };
const char *const kOtherExtensions[] = { ".png", ".txt", ".gif", ".jpg.part", "" };
// Some names carry spaces or characters beyond ASCII, as holiday folders do.
const char *const kStems[] = { "IMG_", "Holiday photo ", "caf\xc3\xa9 ", "\xe6\xb5\xb7 " };

bool makeFolder(const QByteArray &folder)
{
    for (int i = 0; i < kImages + kOthers; ++i) {
        const bool image = i < kImages;
        const QByteArray name = kStems[i % 4] + intToStr(1000000 + i)
            + (image ? kImageExtensions[i % 7] : kOtherExtensions[i % 5]);
        const int fd
            = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    for (int i = 0; i < 10; ++i) {
        if (::mkdir((folder + "/album " + intToStr(i) + ".jpg").constData(), 0755) != 0)
            return false;
    }
    return true;
}

// `find DIR -maxdepth 1 -type f | wc -l`, piped without a shell; returns ms and the count.
double timeFind(const QString &folder, qint64 &count)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find, wc;
    find.setStandardOutputProcess(&wc);
    find.start(QStringLiteral("find"),
        { folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"),
            QStringLiteral("f") });
    wc.start(QStringLiteral("wc"), { QStringLiteral("-l") });
    find.waitForFinished(-1);
    wc.closeWriteChannel();
    wc.waitForFinished(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    count = wc.readAllStandardOutput().trimmed().toLongLong();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp((argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp"))
        + QStringLiteral("/bench-listing-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QByteArray folder = QFile::encodeName(tmp.path());
    if (!makeFolder(folder)) {
        std::perror("cannot make the files");
        return 1;
    }

    std::vector<double> ours, lists, finds;
    qint64 listed = 0, images = 0, found = 0;
    size_t heap = 0;
    for (int run = 0; run < kWarmups + kRuns; ++run) {
        // Alternate ours and find, so that both see the same load on the machine.
        const size_t heapBefore = mallinfo2().uordblks;
        QElapsedTimer timer;
        timer.start();
        const FolderListing listing(folder);
        const double listMs = double(timer.nsecsElapsed()) / 1e6;
        qint64 imageCount = 0;
        for (qsizetype i = 0; i < listing.count(); ++i)
            imageCount += IsImageFile(listing.name(i)) ? 1 : 0;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        heap = mallinfo2().uordblks - heapBefore;
        listed = listing.count();
        images = imageCount;

        const double findMs = timeFind(tmp.path(), found);
        if (run >= kWarmups) {
            ours.push_back(ms);
            lists.push_back(listMs);
            finds.push_back(findMs);
        }
    }

    std::printf("folder: %d files (%d with image extensions), 10 subfolders, in %s\n", kImages + kOthers,
        kImages, folder.constData());
    std::printf("median of %d runs (ms)                       time    found\n", kRuns);
    std::printf("ours: list + image test on every name      %6.1f  %7lld files, %lld images\n", median(ours),
        static_cast<long long>(listed), static_cast<long long>(images));
    std::printf("  of which the listing alone               %6.1f\n", median(lists));
    std::printf("find DIR -maxdepth 1 -type f | wc -l       %6.1f  %7lld files\n", median(finds),
        static_cast<long long>(found));
    std::printf("ratio ours / find                          %6.2fx\n", median(ours) / median(finds));
    std::printf("heap held by the listing                   %6.1f MiB\n", double(heap) / (1024.0 * 1024.0));
    return listed == kImages + kOthers && images == kImages && found == listed ? 0 : 1;
}
