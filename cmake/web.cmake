# web.cmake - the WebAssembly programs (CMakeLists.txt includes this under
# Emscripten; scripts/build-web.sh runs the build).
#
#   site/            the static page: index.html, favicon.png (the title frame,
#                    docs/frames/title.png), vorpaline.js, vorpaline.wasm and
#                    vorpaline.data (the data folder, packed), for any web
#                    server; every build ends by listing its files and sizes
#   vorpaline_node.js  the same program for node, on the real file system:
#                    headless runs (the whole-demo trace) from the repository
#
# In script mode (cmake -DSITE=DIR -P web.cmake) this file lists the site.
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB SITE_FILES ${SITE}/*)
  set(TOTAL 0)
  set(LISTING "")
  foreach(FILE ${SITE_FILES})
    file(SIZE ${FILE} SIZE)
    math(EXPR TOTAL "${TOTAL} + ${SIZE}")
    get_filename_component(NAME ${FILE} NAME)
    string(APPEND LISTING "  ${NAME} ${SIZE} bytes\n")
  endforeach()
  message("The page, in ${SITE}: ${TOTAL} bytes in all\n${LISTING}")
  return()
endif()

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
set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_custom_command(OUTPUT ${SITE_DIR}/index.html ${SITE_DIR}/favicon.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_DIR}/index.html ${SITE_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/frames/title.png ${SITE_DIR}/favicon.png
  DEPENDS ${WEB_DIR}/index.html ${CMAKE_SOURCE_DIR}/docs/frames/title.png)
add_custom_target(web_page ALL DEPENDS ${SITE_DIR}/index.html ${SITE_DIR}/favicon.png)
# No output: runs at every build, after the page's files are made.
add_custom_target(web_site_listing ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${SITE_DIR} -P ${CMAKE_CURRENT_LIST_FILE}
  VERBATIM)
add_dependencies(web_site_listing vorpaline web_page)

add_executable(vorpaline_node src/driver/main.cpp)
target_link_libraries(vorpaline_node PRIVATE vorpaline_driver)
# One file (node 20 cannot fetch a separate .wasm of this emscripten's output).
target_link_options(vorpaline_node PRIVATE ${WEB_LINK_OPTIONS} -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
set_target_properties(vorpaline_node PROPERTIES LINK_DEPENDS "${WEB_DIR}/web_glue.js")
