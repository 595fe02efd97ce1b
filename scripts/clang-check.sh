#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The second compiler checks what the first cannot: clang 14's own warnings on the program and the
# tests, as errors, in build-clang/ (or $TAPESTREL_CLANG_BUILD). It only checks: each file is
# parsed and analysed (-fsyntax-only gives every warning these flags ask for), but no code is
# generated and nothing is linked, since the first build made and ran the real thing. It takes
# each of the program's files on its own (CI's first build takes them in batches), so a file that
# lacks one of our own headers is found; the Qt and standard headers used everywhere are parsed
# once per library (TAPESTREL_LIBRARY_PCH) and the tests share theirs, which cuts a file's time to
# about a third. The benchmarks and the fuzz tests, which the first build compiles
# (the fuzz tests with clang already), are left out, and so is moc's generated code
# (TAPESTREL_CHECK_ONLY): it is Qt's, and the first build compiled it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
TAPESTREL_BUILD=${TAPESTREL_CLANG_BUILD:-$TAPESTREL_ROOT/build-clang}
# Ninja's rules, in place of compiling, archiving and linking: an empty file stands in for each
# object, library and program, so that the build's order and its dependency files stay as they are.
# A precompiled header is the one output that is real: with -fsyntax-only clang writes it to its
# standard output, which becomes the object.
check_only='<DEFINES> <INCLUDES> <FLAGS> -fsyntax-only <SOURCE> > <OBJECT>'
tapestrel_build -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTAPESTREL_WERROR=ON \
    -DTAPESTREL_BUILD_TESTS=ON -DTAPESTREL_BUILD_BENCH=OFF -DTAPESTREL_BUILD_FUZZ=OFF \
    -DTAPESTREL_UNITY_BUILD=OFF -DTAPESTREL_LIBRARY_PCH=ON -DTAPESTREL_CHECK_ONLY=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= \
    "-DCMAKE_C_COMPILE_OBJECT=<CMAKE_C_COMPILER> $check_only" \
    "-DCMAKE_CXX_COMPILE_OBJECT=<CMAKE_CXX_COMPILER> $check_only" \
    '-DCMAKE_C_ARCHIVE_CREATE=touch <TARGET>' '-DCMAKE_CXX_ARCHIVE_CREATE=touch <TARGET>' \
    -DCMAKE_C_ARCHIVE_FINISH=: -DCMAKE_CXX_ARCHIVE_FINISH=: \
    '-DCMAKE_C_LINK_EXECUTABLE=touch <TARGET>' '-DCMAKE_CXX_LINK_EXECUTABLE=touch <TARGET>'
