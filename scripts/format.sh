#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lays out every C++ file of the project with clang-format 14 and .clang-format.
# --check changes nothing and fails, naming the files, when any file differs from that layout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing clang-format-14
cd "$TAPESTREL_ROOT"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
    if ! clang-format-14 --dry-run --Werror "${files[@]}" 2>/dev/null; then
        echo "These files differ from the layout in .clang-format (scripts/format.sh lays them out):" >&2
        for file in "${files[@]}"; do
            clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1 || echo "  $file" >&2
        done
        exit 1
    fi
    echo "Every C++ file has the layout of .clang-format."
else
    clang-format-14 -i "${files[@]}"
fi
