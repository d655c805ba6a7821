# web.cmake - the WebAssembly programs (CMakeLists.txt includes this under
# Emscripten; scripts/build-web.sh runs the build).
#
#   site/            the static page: index.html, vorpaline.js, vorpaline.wasm
#                    and vorpaline.data (the data folder, packed), for any web
#                    server
#   vorpaline_node.js  the same program for node, on the real file system:
#                    headless runs (the whole-demo trace) from the repository
#
# ASYNCIFY lets the blocking main loop sleep: Sleep unwinds to the browser
# and resumes (src/platform/web/web.cpp).
set(WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/web)
# The page's glue goes into both: under node it finds no page and stays idle.
set(WEB_LINK_OPTIONS
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  "SHELL:--pre-js ${WEB_DIR}/web_glue.js")

add_executable(vorpaline src/driver/main.cpp)
target_link_libraries(vorpaline PRIVATE vorpaline_driver)
set_target_properties(vorpaline PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
file(GLOB DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
list(JOIN DATA_FILES ";" DATA_FILE_LIST)
target_link_options(vorpaline PRIVATE ${WEB_LINK_OPTIONS} -sENVIRONMENT=web
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data@/data")
set_target_properties(vorpaline PROPERTIES LINK_DEPENDS "${WEB_DIR}/web_glue.js;${DATA_FILE_LIST}")
add_custom_command(TARGET vorpaline POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/index.html ${CMAKE_BINARY_DIR}/site/index.html)

add_executable(vorpaline_node src/driver/main.cpp)
target_link_libraries(vorpaline_node PRIVATE vorpaline_driver)
# One file (node 20 cannot fetch a separate .wasm of this emscripten's output).
target_link_options(vorpaline_node PRIVATE ${WEB_LINK_OPTIONS} -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
set_target_properties(vorpaline_node PROPERTIES LINK_DEPENDS "${WEB_DIR}/web_glue.js")
