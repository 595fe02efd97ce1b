#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by run.sh and test.sh: installs what is missing on Debian 12 (through sudo when not
# root) and builds Tapestrel into build/ (or $TAPESTREL_BUILD_DIR). Source it; do not run it.

TAPESTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAPESTREL_BUILD=${TAPESTREL_BUILD_DIR:-$TAPESTREL_ROOT/build}

# What building and running Tapestrel needs, by Debian 12 package name.
TAPESTREL_RUN_PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config
    # Qt 6: widgets, SVG icons, the X11 and Wayland platform plugins
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-wayland libgl-dev
    # image decoding (JPEG, PNG, WebP), desktop access
    libjpeg62-turbo-dev libpng-dev libwebp-dev libxcb1-dev libglib2.0-dev
    # the X root's monitors (RandR) and shared-memory uploads (MIT-SHM); the tray's coming (XFixes)
    libxcb-randr0-dev libxcb-shm0-dev libxcb-xfixes0-dev
    # draws the wallpaper on Wayland desktops without a wallpaper interface (labwc, river, ...)
    swaybg
)

# What a run without a graphical session needs as well: a private X server with a notification
# area, the demo pictures and the screenshots (ImageMagick), and the double click that opens the
# window (xdotool). The tests drive the same X server.
TAPESTREL_HEADLESS_PACKAGES=(
    fonts-dejavu-core xvfb xauth trayer x11-utils xdotool imagemagick
)

# What the tests need on top.
TAPESTREL_TEST_PACKAGES=(
    # the real desktop settings services the desktop tests run against, in a private D-Bus
    dbus-daemon dconf-service gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common xfconf
    # LXQt's and LXDE's desktops, which the tests start on their own X server
    pcmanfm-qt pcmanfm
    # KDE Plasma's shell, run headless by its tests (about 250 MiB while it runs), on Xvfb and,
    # for two screens, on a virtual kwin_wayland
    plasma-workspace plasma-desktop kactivitymanagerd kwin-wayland qtwayland5
    # the peer root setters the wallpaper benchmark compares against, and djpeg for its
    # a real headless sway (its own swaybg, grim for screenshots, setpriv to run it unprivileged)
    sway grim util-linux
    # decode-only limit; xrandr lays out monitors
    xwallpaper feh hsetroot libjpeg-turbo-progs x11-xserver-utils
    # XTest input for the benchmark that drives the real program's tray menu
    libxcb-xtest0-dev
    # the loaders that start the login entry: GLib's (through python3-gi) and systemd's generator
    python3-gi systemd
    # the program tests run under real window managers, and with a StatusNotifierItem tray
    # host (lxqt-panel, on its own session bus) as well as the XEmbed one (trayer); on sway,
    # waybar's tray
    openbox fluxbox lxqt-panel waybar
    # libFuzzer and the sanitizers for the settings parser fuzz test; CI's second compiler; the
    # linker of the tests
    clang-14 libclang-rt-14-dev lld
    # the layout of the C++ files, checked by CI (scripts/format.sh --check)
    clang-format-14
    # checking the installed files and the Debian package: the desktop entry, the AppStream
    # metainfo, the man page, lintian
    desktop-file-utils appstream man-db groff-base lintian
)

# tapestrel_install_missing PACKAGE...: installs those of the packages that are not installed.
tapestrel_install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# tapestrel_build [extra cmake arguments...]; builds the targets in TAPESTREL_TARGETS, or all.
tapestrel_build() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$TAPESTREL_BUILD/CMakeCache.txt" ]; then
        cmake -S "$TAPESTREL_ROOT" -B "$TAPESTREL_BUILD" "${generator[@]}" "$@"
    else
        cmake "$TAPESTREL_BUILD" "$@" >/dev/null
    fi
    local targets=()
    [ -n "${TAPESTREL_TARGETS:-}" ] && targets=(--target $TAPESTREL_TARGETS)
    cmake --build "$TAPESTREL_BUILD" -j2 "${targets[@]}"
}
