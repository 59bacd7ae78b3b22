# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Windows with Debian's mingw-w64 (GCC, posix threads, so that
# std::thread and std::mutex work). Headers, libraries and CMake packages come from the
# mingw sysroot only; programs (moc, rcc, lrelease) from the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOKU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NOKU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOKU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NOKU_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NOKU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
