#pragma once

// How a desktop places the picture. Each backend translates it into its own modes.
enum class DesktopStyle
{
    Center,
    Tile,
    Stretch
};
