// Compiled only for the precompiled Qt headers that the tests share (tests/CMakeLists.txt).
