#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Tapestrel with its tests, and runs every test; then builds the
# Debian package, checks it and installs it here. With CI set, warnings are errors and the program
# and the tests are also compiled with clang. Extra arguments go to ctest (and skip the package
# check and clang).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing "${TAPESTREL_RUN_PACKAGES[@]}" "${TAPESTREL_HEADLESS_PACKAGES[@]}" \
    "${TAPESTREL_TEST_PACKAGES[@]}"

# CI builds once from nothing: warnings are errors, and the program's libraries are compiled a
# batch of files at a time, which takes less time for a whole build (and more for a rebuild after
# one change, which is why a developer's build does not).
werror=OFF unity=OFF
[ -n "${CI:-}" ] && werror=ON unity=ON
tapestrel_build -DTAPESTREL_WERROR=$werror -DTAPESTREL_UNITY_BUILD=$unity -DTAPESTREL_BUILD_TESTS=ON

clang_pid=
if [ $# -eq 0 ] && { [ -n "${CI:-}" ] || [ -n "${TAPESTREL_CLANG:-}" ]; }; then
    # clang 14 checks the program and the tests for its own warnings (scripts/clang-check.sh),
    # at a lower priority beside the tests, which spend most of their time waiting for the servers
    # and desktops they start. (Started with the first build instead, it slowed that build more
    # than it gained.)
    # It runs in a process group of its own (job control), so that a run that stops early ends it
    # whole; and in this session, where its lower priority counts against the tests.
    clang_log=${TAPESTREL_CLANG_BUILD:-$TAPESTREL_ROOT/build-clang}.log
    echo "Checking with clang 14 beside the tests (output: $clang_log)"
    set -m
    nice -n 10 "$TAPESTREL_ROOT/scripts/clang-check.sh" >"$clang_log" 2>&1 &
    clang_pid=$!
    set +m
    trap '[ -z "$clang_pid" ] || kill -- "-$clang_pid" 2>/dev/null || true' EXIT
fi

# Three at a time on two cores: most tests spend much of their time waiting for the servers and
# desktops they start, and once the clang check is done a third keeps both cores busy.
(cd "$TAPESTREL_BUILD" && ctest --output-on-failure -j3 "$@")
[ $# -eq 0 ] || exit 0

"$TAPESTREL_ROOT/packaging/check-package.sh" "$TAPESTREL_BUILD"

if [ -n "$clang_pid" ]; then
    if ! wait "$clang_pid"; then
        clang_pid=
        cat "$clang_log"
        echo "The clang 14 check failed (above)." >&2
        exit 1
    fi
    clang_pid=
    tail -n 3 "$clang_log"
    echo "clang 14 checked the program and the tests without a warning."
fi
