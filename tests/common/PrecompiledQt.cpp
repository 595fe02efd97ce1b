// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled only for the precompiled Qt headers that the tests share (tests/CMakeLists.txt).
