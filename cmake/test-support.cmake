# test-support.cmake - the library the tests share (tests/support): temporary
# directories, whole-file reads, running the program, frame traces and their
# digests, fixtures. Included by the Linux test build (CMakeLists.txt) and the
# Windows one (windows-tests.cmake). tests/support/*.cpp is built everywhere,
# with the system's own folder beside it (SYSTEM: linux or windows: how a
# program is run, pseudo-terminals), and what computes SHA-256 there
# (LIBRARIES: nettle, or Windows' bcrypt).
#
#   add_test_support_library(SYSTEM linux|windows LIBRARIES library...)
function(add_test_support_library)
  cmake_parse_arguments(ARG "" "SYSTEM" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/${ARG_SYSTEM}/*.cpp)
  add_library(vorpaline_test_support STATIC ${sources})
  target_include_directories(vorpaline_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(vorpaline_test_support PUBLIC
    VORPALINE_PLATFORM_INTERNAL
    VORPALINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORPALINE_PROGRAM="$<TARGET_FILE:vorpaline>")
  target_link_libraries(vorpaline_test_support PUBLIC vorpaline_driver vorpaline_pixels GTest::gtest
    PRIVATE ${ARG_LIBRARIES} ZLIB::ZLIB)
endfunction()
