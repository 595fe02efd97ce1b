#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a finished build into a private folder, as `cmake --install` does, and checks what a
# desktop reads there: the desktop entry, the AppStream metainfo, the icons, the man page, and
# the installed program's answers.
# Usage: check-installed-files.sh BUILD_FOLDER
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share
id=org.orvendale.Tapestrel

for file in bin/tapestrel share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/symbolic/apps/$id-symbolic.svg \
            share/man/man1/tapestrel.1.gz share/tapestrel/Tapestrel.html share/doc/tapestrel/copyright; do
    [ -f "$root/usr/$file" ] || fail "not installed: $file"
done

# Not even a hint from the validator.
hints=$(desktop-file-validate "$share/applications/$id.desktop") || fail "desktop-file-validate: $hints"
[ -z "$hints" ] || fail "desktop-file-validate: $hints"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The metainfo names the desktop entry it launches and the id the program gives its windows.
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" \
    || fail "launchable"
# The licence, declared as Debian packages declare it: the copyright file in machine-readable form
# with the licence's short name, the metainfo with its SPDX identifier.
copyright="$root/usr/share/doc/tapestrel/copyright"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$copyright" \
    || fail "copyright format"
grep -q "^License: GPL-3+$" "$copyright" || fail "copyright licence"
grep -q "/usr/share/common-licenses/GPL-3" "$copyright" || fail "copyright licence text"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$share/metainfo/$id.metainfo.xml" \
    || fail "metainfo project_license"

# The man page renders without a warning from groff, and says what the program is.
page=$(MANWIDTH=80 man --warnings -l "$share/man/man1/tapestrel.1.gz" 2>"$root/man.err" | col -b)
[ ! -s "$root/man.err" ] || { cat "$root/man.err" >&2; fail "man page warnings"; }
grep -q "tapestrel - change the desktop wallpaper" <<<"$page" || fail "man page NAME"
grep -q -- "--version" <<<"$page" || fail "man page options"

# The installed program answers without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tapestrel" --version)
[ "$version" = "Tapestrel 1.5.1" ] || fail "--version said: $version"
echo "PASS: installed files"
