// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QMargins>

class QWidget;

// The frame a window manager has put around a top-level window, as it announces it
// (_NET_FRAME_EXTENTS), in the widget's own pixels; nothing while there is none (not framed yet,
// no window manager, not on X11).
std::optional<QMargins> frameExtents(const QWidget &window);
