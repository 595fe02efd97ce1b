#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test in a private home, so that no test ever sees the user's own settings, runtime
# folder, session bus or desktop.
# Usage: run-isolated.sh [--offscreen|--x11|--tray|--sni] [--wm[=openbox|fluxbox]] COMMAND...
#   --offscreen  Qt's offscreen platform, no display (the default)
#   --x11        a private Xvfb server (and, in every mode but offscreen, a private session bus)
#   --tray       a private Xvfb server with an XEmbed notification area (trayer)
#   --sni        a private Xvfb server with a StatusNotifierItem host (lxqt-panel)
#   --wm         a window manager on that server as well: openbox, or the one named
# The test learns what it runs under from TAPESTREL_TEST_TRAY (none, xembed, sni) and
# TAPESTREL_TEST_WM (none, openbox, fluxbox).
set -u
mode=offscreen
case "${1:-}" in --offscreen|--x11|--tray|--sni) mode=${1#--}; shift ;; esac
wm=none
case "${1:-}" in
    --wm) wm=openbox; shift ;;
    --wm=openbox|--wm=fluxbox) wm=${1#--wm=}; shift ;;
esac

tmp=$(mktemp -d /tmp/tapestrel-test.XXXXXX)
pids=()
cleanup() {
    # The last started goes first: the panel and the window manager before the bus and the server.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    # One that does not end on SIGTERM within 5 s (a window manager busy with a child of its own)
    # must not keep the test from ending.
    for _ in $(seq 50); do
        alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# Polls a command for up to ten seconds.
wait_for() {
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache \
       XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE \
      XDG_CURRENT_DESKTOP XDG_SESSION_TYPE KDE_SESSION_VERSION DESKTOP_SESSION SESSION_MANAGER
export TAPESTREL_TEST_TRAY=none TAPESTREL_TEST_WM=$wm

if [ "$mode" = offscreen ]; then
    unset DISPLAY
    export QT_QPA_PLATFORM=offscreen
else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
    if [ ! -s "$tmp/display" ]; then
        echo "run-isolated: Xvfb did not start" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb
    if [ "$wm" != none ]; then
        case "$wm" in
            openbox) openbox --sm-disable >"$tmp/wm.log" 2>&1 & ;;
            # Its default keys (Alt+F4 closes) and menus, made in the private home on first start.
            fluxbox) fluxbox -no-slit -no-toolbar >"$tmp/wm.log" 2>&1 & ;;
        esac
        pids+=($!)
        # Running once it has claimed the screen (_NET_SUPPORTING_WM_CHECK names its window).
        if ! wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
            echo "run-isolated: $wm did not start" >&2
            cat "$tmp/wm.log" >&2
            exit 1
        fi
    fi
    # A private session bus, as a desktop session has; the panel's settings for a
    # StatusNotifierItem host, which --sni starts and a test may start itself (lxqt-panel with
    # XDG_CONFIG_DIRS=/etc/xdg:/usr/share): a StatusNotifierItem area only, no XEmbed tray,
    # across the top, where the icon sits at the right end.
    dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$tmp/bus" 2>"$tmp/bus.log" &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$tmp/bus" ] && break; sleep 0.05; done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
[General]
__userfile__=true

[panel1]
alignment=-1
hidable=false
lineCount=1
lockPanel=true
panelSize=28
iconSize=22
plugins=statusnotifier
position=Top
width=100
width-percent=true

[statusnotifier]
type=statusnotifier
CONF
    if [ "$mode" = tray ]; then
        export TAPESTREL_TEST_TRAY=xembed
        trayer --edge top --align right --widthtype request --height 24 --transparent false \
               >"$tmp/trayer.log" 2>&1 &
        pids+=($!)
    elif [ "$mode" = sni ]; then
        export TAPESTREL_TEST_TRAY=sni
        XDG_CONFIG_DIRS=/etc/xdg:/usr/share lxqt-panel >"$tmp/panel.log" 2>&1 &
        pids+=($!)
        if ! wait_for sh -c 'dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
                /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
                string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered | grep -q true'; then
            echo "run-isolated: lxqt-panel did not start a StatusNotifierItem host" >&2
            cat "$tmp/panel.log" >&2
            exit 1
        fi
    fi
fi

"$@"
rc=$?
exit $rc
