// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "desktop/DesktopSelector.h"

// The per-user base folders of a session as its programs find them: the variable when it holds
// an absolute path, else the usual folder under HOME. Desktops that keep their settings in files
// are read where they themselves look.
QString sessionConfigFolder(const SessionEnvironment &environment); // XDG_CONFIG_HOME, ~/.config
QString sessionStateFolder(const SessionEnvironment &environment); // XDG_STATE_HOME, ~/.local/state
QString sessionCacheFolder(const SessionEnvironment &environment); // XDG_CACHE_HOME, ~/.cache
// XDG_RUNTIME_DIR; GLib programs use the cache folder when it is not set.
QString sessionRuntimeFolder(const SessionEnvironment &environment);
