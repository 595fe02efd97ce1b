// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBus.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

// Replaces this process with dbus-run-session, which runs the same command line again with a bus
// address set, so the second pass returns at the first check. Call it before creating anything
// that must survive.
void ensurePrivateSessionBus(int argc, char **argv)
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    if (!std::getenv("XDG_RUNTIME_DIR") || !std::getenv("HOME")) {
        std::fprintf(stderr, "refusing to start a bus without a private HOME and XDG_RUNTIME_DIR\n");
        std::exit(2);
    }
    std::vector<char *> args = { const_cast<char *>("dbus-run-session"), const_cast<char *>("--") };
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    // execvp needs the closing null, and comes back only when it failed.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror("dbus-run-session");
    std::exit(2);
}
