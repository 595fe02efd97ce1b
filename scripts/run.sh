#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts Tapestrel on this desktop. Without a graphical
# session it starts a private X server with a notification area, runs Tapestrel there with its
# window open, and keeps screenshots of the display.
#   --keep-session   keep the private session's folder (settings, pictures, screenshots) at exit
set -euo pipefail
keep_session=0
for argument in "$@"; do
    case "$argument" in
        --keep-session) keep_session=1 ;;
        *) echo "Usage: $0 [--keep-session]" >&2; exit 2 ;;
    esac
done

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
    # Said first, before anything is installed or built.
    echo "No graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Tapestrel will run on a private X server with a notification area once it is built."
fi

source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
if [ $headless -eq 1 ]; then
    tapestrel_install_missing "${TAPESTREL_RUN_PACKAGES[@]}" "${TAPESTREL_HEADLESS_PACKAGES[@]}"
else
    tapestrel_install_missing "${TAPESTREL_RUN_PACKAGES[@]}"
fi
TAPESTREL_TARGETS=tapestrel tapestrel_build
program=$TAPESTREL_BUILD/app/tapestrel

if [ $headless -eq 0 ]; then
    exec "$program"
fi

session=$(mktemp -d /tmp/tapestrel-session.XXXXXX)
pids=()
stop_session() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ $keep_session -eq 1 ]; then
        echo "The session's folder is kept: $session"
    else
        rm -rf "$session"
    fi
}
trap stop_session EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$session/display" 2>"$session/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$session/display" ] && break; sleep 0.05; done
[ -s "$session/display" ] || { echo "The X server did not start:" >&2; cat "$session/xvfb.log" >&2; exit 1; }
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

# A screenshot of the whole display after each change of wallpaper; the last 20 are kept.
(
    n=0
    xprop -root -spy _XROOTPMAP_ID 2>/dev/null | while read -r _; do
        n=$((n + 1))
        sleep 0.2
        import -window root "$session/screenshots/change-$(printf %06d $n).png" 2>/dev/null
        ls -1 "$session/screenshots"/change-*.png 2>/dev/null | head -n -20 | xargs -r rm -f
    done
) &
pids+=($!)

"$program" &
program_pid=$!
pids+=($program_pid)

# The window is opened as a user would: a double click on the icon, once the tray shows it.
icon=""
for _ in $(seq 100); do
    icon=$(xdotool search --onlyvisible --class Tapestrel 2>/dev/null | head -n1 || true)
    [ -n "$icon" ] && break
    sleep 0.1
done
if [ -n "$icon" ]; then
    xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 80 1
else
    echo "The icon did not appear in the notification area; see $session/trayer.log" >&2
fi

cat <<INFO
Tapestrel runs on the private display $DISPLAY with its window open, rotating a demo collection
every 5 seconds; its icon sits in the notification area at the top right.
  Screenshots after each change (the last 20): $session/screenshots/
  Take one yourself:  DISPLAY=$DISPLAY import -window root tapestrel.png
  Stop:               Ctrl+C here, or Exit from the window or the icon's menu.
  The session's folder is removed at exit; ./scripts/run.sh --keep-session keeps it.
INFO
wait $program_pid || true
