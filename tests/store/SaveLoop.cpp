// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a large list through the settings store again and again, as fast as it can, printing the
// number of each save once it is committed. tst_SaveKill kills it at random moments.
// Usage: store_save_loop FILE ENTRIES

#include <cstdio>

#include <QCoreApplication>

#include "core/EntryText.h"
#include "settings/SettingsStore.h"
#include "system/IntegerText.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int entries = atoi(argv[2]);
    const QByteArray key = "Software\\Orvendale\\Tapestrel";
    for (;;) {
        SettingsStore store(file, key);
        const qint32 generation = store.readInteger("", "Current", 0) + 1;
        store.writeInteger("", "Current", generation);
        store.eraseSection("List");
        for (int i = 0; i < entries; ++i) {
            const TWallpaperItem item { "Picture " + intToStr(i) + " of save " + intToStr(generation),
                "/home/ana/Pictures/" + intToStr(generation) + "/" + intToStr(i) + ".jpg",
                TWallpaperStyle(i % 3) };
            store.writeText("List", intToStr(i), entryText(item));
        }
        store.commit();
        std::printf("%d\n", generation);
        std::fflush(stdout);
    }
}
