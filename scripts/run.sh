#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tapestrel on this desktop. Without a graphical
# session it starts a private X server with a notification area and runs Tapestrel there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing
tapestrel_build
program=$TAPESTREL_BUILD/app/tapestrel

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

echo "No graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Starting a private X server with a notification area and running Tapestrel there."
session=$(mktemp -d /tmp/tapestrel-session.XXXXXX)
pids=()
stop_session() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_session EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$session/display" 2>"$session/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$session/display" ] && break; sleep 0.05; done
[ -s "$session/display" ] || { echo "The X server did not start; see $session/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$session/display")"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
       --transparent false --tint 0x404040 >"$session/trayer.log" 2>&1 &
pids+=($!)

# A private settings and runtime folder: this session never touches your own settings.
export XDG_CONFIG_HOME=$session/config XDG_RUNTIME_DIR=$session/run
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

cat <<INFO
Tapestrel runs on the private display $DISPLAY; its icon sits in the notification area at the top right.
  Take a screenshot:   DISPLAY=$DISPLAY import -window root tapestrel.png
  Open the window:     DISPLAY=$DISPLAY xdotool search --sync --classname trayer   (then double-click the icon)
  Stop:                Ctrl+C here, or Exit from the icon's menu.
INFO
"$program"
