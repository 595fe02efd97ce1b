// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GNOME, Cinnamon, MATE and XFCE draw the wallpaper through GDK-PixBuf, which reads WebP only
// when a loader for it is installed. Whether one is: GDK-PixBuf's loader list
// ($GDK_PIXBUF_MODULE_FILE, else the system's loaders.cache) names the WebP type.
bool pixbufLoadsWebP();
