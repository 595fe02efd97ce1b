#!/usr/bin/env bash
# Installs what is missing, builds Tapestrel with its tests, and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing
werror=OFF
[ -n "${CI:-}" ] && werror=ON
tapestrel_build -DTAPESTREL_WERROR=$werror -DTAPESTREL_BUILD_TESTS=ON
cd "$TAPESTREL_BUILD"
ctest --output-on-failure -j2 "$@"
