#!/usr/bin/env bash
# Runs one test in a private home, so that no test ever sees the user's own settings, runtime
# folder, session bus or desktop. Usage: run-isolated.sh [--offscreen|--x11|--tray] COMMAND...
#   --offscreen  Qt's offscreen platform, no display (the default)
#   --x11        a private Xvfb server
#   --tray       a private Xvfb server with a notification-area host (trayer)
set -u
mode=offscreen
case "${1:-}" in --offscreen|--x11|--tray) mode=${1#--}; shift ;; esac

tmp=$(mktemp -d /tmp/tapestrel-test.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache \
       XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SWAYSOCK HYPRLAND_INSTANCE_SIGNATURE \
      XDG_CURRENT_DESKTOP XDG_SESSION_TYPE KDE_SESSION_VERSION DESKTOP_SESSION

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
    if [ "$mode" = tray ]; then
        trayer --edge top --align right --widthtype request --height 24 --transparent false \
               >"$tmp/trayer.log" 2>&1 &
        pids+=($!)
    fi
fi

"$@"
rc=$?
exit $rc
