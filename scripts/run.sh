#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tapestrel on this desktop. Without a graphical
# session it starts a private X server with a notification area and runs Tapestrel there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing
TAPESTREL_TARGETS=tapestrel tapestrel_build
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

# A private settings and runtime folder: this session never touches your own settings. It holds a
# small demo collection, with rotation on every 5 seconds.
export XDG_CONFIG_HOME=$session/config XDG_RUNTIME_DIR=$session/run
mkdir -p "$XDG_CONFIG_HOME/Orvendale" "$session/pictures" "$session/screenshots" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP
demo=(gradient:navy-orange gradient:seagreen-khaki radial-gradient:gold-firebrick plasma:steelblue-lavender)
list=""
for i in "${!demo[@]}"; do
    picture="$session/pictures/demo-$i.jpg"
    convert -size 1280x800 "${demo[$i]}" -quality 90 "$picture"
    list+="\"$i\"=\"2,$picture!Demo $((i + 1))\""$'\n'
done
cat >"$XDG_CONFIG_HOME/Orvendale/Tapestrel.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]
"Enabled"="1"
"Interval"="5"
"Random"="0"
"Current"="-1"

[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]
$list
REG

# A screenshot of the whole display after each change of wallpaper.
(
    n=0
    xprop -root -spy _XROOTPMAP_ID 2>/dev/null | while read -r _; do
        n=$((n + 1))
        sleep 0.2
        import -window root "$session/screenshots/change-$(printf %03d $n).png" 2>/dev/null
    done
) &
pids+=($!)

cat <<INFO
Tapestrel runs on the private display $DISPLAY, rotating a demo collection every 5 seconds; its icon
sits in the notification area at the top right.
  Screenshots after each change: $session/screenshots/
  Take one yourself:             DISPLAY=$DISPLAY import -window root tapestrel.png
  Stop:                          Ctrl+C here, or Exit from the icon's menu.
INFO
"$program"
