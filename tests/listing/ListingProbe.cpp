// SPDX-License-Identifier: GPL-3.0-or-later
// Lists one folder and prints what the listing holds, so that a test can list a folder as
// another user. Usage: listing_probe FOLDER
// Output: "COUNT SKIPPED" on the first line, then one name per line.
#include <cstdio>

#include "system/FolderListing.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: listing_probe FOLDER\n");
        return 2;
    }
    const FolderListing listing(argv[1]);
    std::printf("%lld %lld\n", static_cast<long long>(listing.count()),
        static_cast<long long>(listing.skippedCount()));
    for (qsizetype i = 0; i < listing.count(); ++i)
        std::printf("%s\n", listing.name(i).constData());
    return 0;
}
