#!/usr/bin/env bash
# The second compiler checks what the first cannot: clang 14's own warnings on the program and the
# tests, as errors, in build-clang/ (or $TAPESTREL_CLANG_BUILD). It only compiles, unoptimised and
# without debug information (which its warnings do not need); the benchmarks and the fuzz tests,
# which the first build compiles (the fuzz tests with clang already), are left out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
TAPESTREL_BUILD=${TAPESTREL_CLANG_BUILD:-$TAPESTREL_ROOT/build-clang}
tapestrel_build -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTAPESTREL_WERROR=ON \
    -DTAPESTREL_BUILD_TESTS=ON -DTAPESTREL_BUILD_BENCH=OFF -DTAPESTREL_BUILD_FUZZ=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0
