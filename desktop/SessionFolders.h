#pragma once

#include <QString>

#include "desktop/DesktopSelector.h"

// The per-user base folders of a session as its programs find them: the variable when it holds
// an absolute path, else the usual folder under HOME. Desktops that keep their settings in files
// are read where they themselves look.
QString SessionConfigFolder(const SessionEnvironment &Environment); // XDG_CONFIG_HOME, ~/.config
QString SessionStateFolder(const SessionEnvironment &Environment); // XDG_STATE_HOME, ~/.local/state
QString SessionCacheFolder(const SessionEnvironment &Environment); // XDG_CACHE_HOME, ~/.cache
// XDG_RUNTIME_DIR; GLib programs use the cache folder when it is not set.
QString SessionRuntimeFolder(const SessionEnvironment &Environment);
