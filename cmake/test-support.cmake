# test-support.cmake - the library the tests share (tests/support): temporary
# directories, whole-file reads, running the program, frame traces and their
# digests, fixtures. Included by the Linux test build (CMakeLists.txt) and the
# Windows one (windows-tests.cmake); each names the support files it leaves
# out and what computes SHA-256 there (nettle, or Windows' bcrypt).
#
#   add_test_support_library(EXCLUDE file.cpp... LIBRARIES library...)
function(add_test_support_library)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/tests/support/${file})
  endforeach()
  add_library(vorpaline_test_support STATIC ${sources})
  target_include_directories(vorpaline_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(vorpaline_test_support PUBLIC
    VORPALINE_PLATFORM_INTERNAL
    VORPALINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORPALINE_PROGRAM="$<TARGET_FILE:vorpaline>")
  target_link_libraries(vorpaline_test_support PUBLIC vorpaline_driver vorpaline_pixels GTest::gtest
    PRIVATE ${ARG_LIBRARIES} ZLIB::ZLIB)
endfunction()
