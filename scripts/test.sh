#!/usr/bin/env bash
# Installs what is missing, builds Tapestrel with its tests, and runs every test; then builds the
# Debian package, checks it and installs it here. With CI set, warnings are errors and the whole
# project is also compiled with clang. Extra arguments go to ctest (and skip the package check).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
tapestrel_install_missing "${TAPESTREL_RUN_PACKAGES[@]}" "${TAPESTREL_HEADLESS_PACKAGES[@]}" \
    "${TAPESTREL_TEST_PACKAGES[@]}"
werror=OFF
[ -n "${CI:-}" ] && werror=ON
tapestrel_build -DTAPESTREL_WERROR=$werror -DTAPESTREL_BUILD_TESTS=ON
(cd "$TAPESTREL_BUILD" && ctest --output-on-failure -j2 "$@")
[ $# -eq 0 ] || exit 0

"$TAPESTREL_ROOT/packaging/check-package.sh" "$TAPESTREL_BUILD"

if [ -n "${CI:-}" ] || [ -n "${TAPESTREL_CLANG:-}" ]; then
    # The second compiler checks what the first cannot: its own warnings on the program and the
    # tests, as errors. It only compiles, unoptimised and without debug information (which its
    # warnings do not need); the benchmarks and the fuzz tests, which the first build compiled
    # (the fuzz tests with clang already), are left out.
    echo "Compiling with clang 14 into ${TAPESTREL_CLANG_BUILD:=$TAPESTREL_ROOT/build-clang}"
    TAPESTREL_BUILD=$TAPESTREL_CLANG_BUILD tapestrel_build -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 -DTAPESTREL_WERROR=ON -DTAPESTREL_BUILD_TESTS=ON \
        -DTAPESTREL_BUILD_BENCH=OFF -DTAPESTREL_BUILD_FUZZ=OFF -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0
fi
