# mingw-w64-x86_64.cmake - cross-compiling the Windows build with Debian's mingw-w64.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix-threads variant of the compiler gives std::thread and std::mutex
# (the sound decoder's thread, GoogleTest). Programs are linked statically, so
# vorpaline.exe needs only what every Windows has (KERNEL32, msvcrt, winmm,
# Media Foundation). Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only (zlib's too): nothing to ship beside the program.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine, in the wine prefix named by WINEPREFIX when CMake
# first ran, or else one of the build's own (scripts/test-windows.sh starts
# its wineserver first).
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  if(DEFINED ENV{WINEPREFIX})
    set(VORPALINE_WINEPREFIX $ENV{WINEPREFIX} CACHE PATH "The wine prefix the tests run in")
  else()
    set(VORPALINE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the tests run in")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${VORPALINE_WINEPREFIX} WINEDEBUG=-all ${WINE_PROGRAM})
endif()
