// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a desktop places the picture. Each backend translates it into its own modes.
//
// Fit and Fill keep the picture's shape: Fit shows all of it as large as the screen allows, with
// the background in the bars beside or above and below it; Fill covers the whole screen and
// crops what sticks out, as much on either side.
enum class DesktopStyle
{
    Center,
    Tile,
    Stretch,
    Fit,
    Fill
};
