#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a finished build folder, checks it with lintian, installs it on
# this machine and starts the installed program with --version, where there is no display.
# Usage: packaging/check-package.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_FOLDER}" && pwd)

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$build/cpack.log" 2>&1) \
    || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/packages/tapestrel_*.deb)
dbgsym=$(ls "$build"/packages/tapestrel-dbgsym_*.*deb 2>/dev/null || true)
expected="Tapestrel $(dpkg-deb --field "$deb" Version)"
echo "Package: $deb"
[ -n "$dbgsym" ] || { echo "No debug symbols package beside it" >&2; exit 1; }
echo "Debug symbols: $dbgsym"
dpkg-deb --field "$deb" Depends

# Errors fail the check; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
was_installed=0
dpkg-query -W -f='${Status}' tapestrel 2>/dev/null | grep -q '^install ok installed' && was_installed=1
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --reinstall --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
remove() {
    [ $was_installed -eq 1 ] || DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq \
        -o DPkg::Lock::Timeout=600 tapestrel >/dev/null
}
trap remove EXIT

installed=$(command -v tapestrel)
if readelf --section-headers "$installed" | grep -q '\.debug_info'; then
    echo "$installed is not stripped" >&2
    exit 1
fi
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$installed" --version)
echo "$installed --version: $answer"
[ "$answer" = "$expected" ] || { echo "expected \"$expected\"" >&2; exit 1; }
