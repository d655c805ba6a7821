# check_layers.cmake - refuses an include that runs against the layers.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
#
# Each folder under src/ may include only the folders listed for it below
# (its own included). Above the platform, only the platform's API headers
# (src/platform/*.h) may be included, never a backend's, and no system or
# third-party header that ties the code to one platform. An effect includes
# no other effect. Any breach is printed with its file and line, and fails.

set(allowed_driver   driver effects globe compose assets colour console platform)
set(allowed_effects  effects assets colour console platform)
set(allowed_globe    globe assets colour console platform)
set(allowed_compose  compose colour console platform)
set(allowed_assets   assets colour console platform)
set(allowed_colour   colour console platform)
set(allowed_console  console platform)
set(allowed_platform platform)
set(demo_layers driver effects globe compose assets colour console)
# Headers that only the platform may use.
set(platform_only_system "^(SDL|SDL2/|mpg123|windows\\.h|winbase|mmsystem|mfapi|emscripten|unistd\\.h|termios\\.h|sys/|pthread\\.h|fcntl\\.h|signal\\.h|poll\\.h|zlib\\.h|dirent\\.h)")

set(problems "")
foreach(layer ${demo_layers} platform)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
    get_filename_component(own_name "${file}" NAME_WE)
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]+)\"")
        set(target_layer "${CMAKE_MATCH_1}")
        set(target_rest "${CMAKE_MATCH_2}")
        list(FIND allowed_${layer} "${target_layer}" found)
        if(found EQUAL -1)
          string(APPEND problems "${rel}: ${line}  (${layer} may include only: ${allowed_${layer}})\n")
        elseif(NOT layer STREQUAL "platform" AND target_layer STREQUAL "platform" AND target_rest MATCHES "/")
          string(APPEND problems "${rel}: ${line}  (above the platform only its API headers, src/platform/*.h)\n")
        elseif(layer STREQUAL "effects" AND target_layer STREQUAL "effects")
          get_filename_component(target_name "${target_rest}" NAME_WE)
          if(NOT target_name STREQUAL own_name)
            string(APPEND problems "${rel}: ${line}  (one effect does not reach into another)\n")
          endif()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        if(NOT layer STREQUAL "platform" AND CMAKE_MATCH_1 MATCHES "${platform_only_system}")
          string(APPEND problems "${rel}: ${line}  (only the platform includes system and third-party headers)\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layers:\n${problems}")
endif()
