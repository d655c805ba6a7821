# windows-tests.cmake - the tests of the Windows build, run under wine.
#
# Included by CMakeLists.txt in a Windows build. GoogleTest is built here from
# the sources Debian's libgtest-dev ships (/usr/src/googletest); ctest runs
# every test through CMAKE_CROSSCOMPILING_EMULATOR (wine), after
# scripts/test-windows.sh has started a wineserver. The tests that drive a
# terminal, SDL, ffmpeg or a POSIX shell stay with the Linux build
# (tests/linux/); the Windows-only ones are in tests/windows/.
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found: Windows tests not built (scripts/install-deps.sh test installs them)")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its warnings are not ours to fix (and -Werror must not stop on them).
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
enable_testing()

include(${CMAKE_SOURCE_DIR}/cmake/test-support.cmake)
add_test_support_library(SYSTEM windows LIBRARIES bcrypt)

# The tests of every build and the Windows build's own (tests/windows); those
# that drive a terminal, SDL, ffmpeg or a POSIX shell are in tests/linux.
file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
add_executable(vorpaline_tests ${TEST_SOURCES})
target_link_libraries(vorpaline_tests PRIVATE vorpaline_test_support GTest::gtest_main Threads::Threads winmm)
add_dependencies(vorpaline_tests vorpaline)
target_compile_definitions(vorpaline_tests PRIVATE VORPALINE_VERSION="${PROJECT_VERSION}")
# Each run of a program under wine costs a second or more, so ctest runs the
# test program three times rather than once per test: the whole demo's
# trace (its checksum must be the Linux build's), the start-up failures,
# and all the rest.
set(WINDOWS_SEPARATE_TESTS "HeadlessFullDemo.*:WindowsStartup.*")
add_test(NAME windows_unit_tests COMMAND vorpaline_tests --gtest_brief=1 --gtest_filter=-${WINDOWS_SEPARATE_TESTS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME windows_whole_demo_trace COMMAND vorpaline_tests --gtest_filter=HeadlessFullDemo.*
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME windows_startup_failures COMMAND vorpaline_tests --gtest_filter=WindowsStartup.*
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
