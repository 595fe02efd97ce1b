// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests that talk to real desktop services: runs this test again inside a private D-Bus
// session (dbus-run-session) unless it already has one. The private home and XDG folders are
// set by the caller beforehand, so the services the bus starts on demand (dconf, xfconfd)
// inherit them and never touch the real user's files.
void ensurePrivateSessionBus(int argc, char **argv);
