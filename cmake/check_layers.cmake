# check_layers.cmake - refuses an include that runs against the layers.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
#
# Each folder under src/ may include only the folders listed for it below
# (its own included). Above the platform, only the platform's API headers
# (src/platform/*.h) may be included, never a backend's, and no system or
# third-party header that ties the code to one platform. An effect includes
# no other effect. Inside the platform each folder has its own list, as
# docs/architecture.md draws it. Any breach is printed as FILE:LINE with the
# rule it breaks, and fails.

# Above the platform.
set(allowed_driver   driver effects globe compose assets colour console platform)
set(allowed_effects  effects assets colour console platform)
set(allowed_globe    globe assets colour console platform)
set(allowed_compose  compose colour console platform)
set(allowed_assets   assets colour console platform)
set(allowed_colour   colour console platform)
set(allowed_console  console platform)
set(demo_layers driver effects globe compose assets colour console)
# Headers that only the platform may use.
set(platform_only_system "^(SDL|SDL2/|mpg123|windows\\.h|winbase|mmsystem|mfapi|emscripten|unistd\\.h|termios\\.h|sys/|pthread\\.h|fcntl\\.h|signal\\.h|poll\\.h|zlib\\.h|dirent\\.h)")

# Inside the platform, by folder ("api" is the headers at the top of
# src/platform). Every folder may include the API and its own headers.
#   the base: the console model and what every backend shares, the system
#   halves below it, the pixel renderer beside it
set(platform_core        )
set(platform_pixels      )
set(platform_posix       core)
set(platform_win32       core)
#   the sound calls, and one folder per sound library under them
set(platform_sound       core)
set(platform_sound/mpg123 core sound)
set(platform_sound/sdl   core sound)
set(platform_sound/win32 core sound)
set(platform_sound/web   core sound)
#   what the terminal and plain-text backends share: a terminal of one's own
set(platform_tty         core)
#   the backends; none includes another but through headless_run.h
set(platform_headless    core pixels sound)
set(platform_terminal    core pixels sound tty)
set(platform_plain       core sound tty)
set(platform_window      core pixels sound headless)
set(platform_web         core pixels sound)
set(platform_winconsole  core)
#   the video encoders the headless backend drives (headless/video.h)
set(platform_ffmpeg      core headless)
set(platform_no_video    headless)
#   the bootstrap table: knows every backend by its bootstrap entry alone
set(platform_start       core sound)
set(platform_folders core pixels posix win32 sound sound/mpg123 sound/sdl sound/win32 sound/web tty
  headless terminal plain window web winconsole ffmpeg no_video start)

set(problems "")

# Appends "FILE:LINE: LINE_TEXT  (WHY)" for the include line `line` of `file`,
# whose text is `content`.
function(add_problem file content line why)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  string(FIND "${content}" "${line}" at)
  set(number 1)
  if(at GREATER 0)
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR number "${count} + 1")
  endif()
  set(problems "${problems}${rel}:${number}: ${line}  (${why})\n" PARENT_SCOPE)
endfunction()

# The include lines of a file, one list entry each (no file of ours puts a
# semicolon on one).
macro(read_includes file)
  file(READ "${file}" content)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
endmacro()

foreach(layer ${demo_layers})
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(file ${files})
    read_includes("${file}")
    get_filename_component(own_name "${file}" NAME_WE)
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]+)\"")
        set(target_layer "${CMAKE_MATCH_1}")
        set(target_rest "${CMAKE_MATCH_2}")
        list(FIND allowed_${layer} "${target_layer}" found)
        if(found EQUAL -1)
          add_problem("${file}" "${content}" "${line}" "${layer} may include only: ${allowed_${layer}}")
        elseif(target_layer STREQUAL "platform" AND target_rest MATCHES "/")
          add_problem("${file}" "${content}" "${line}" "above the platform only its API headers, src/platform/*.h")
        elseif(layer STREQUAL "effects" AND target_layer STREQUAL "effects")
          get_filename_component(target_name "${target_rest}" NAME_WE)
          if(NOT target_name STREQUAL own_name)
            add_problem("${file}" "${content}" "${line}" "one effect does not reach into another")
          endif()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        if(CMAKE_MATCH_1 MATCHES "${platform_only_system}")
          add_problem("${file}" "${content}" "${line}" "only the platform includes system and third-party headers")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE files "${SOURCE_DIR}/src/platform/*.h" "${SOURCE_DIR}/src/platform/*.cpp")
foreach(file ${files})
  file(RELATIVE_PATH rel "${SOURCE_DIR}/src/platform" "${file}")
  get_filename_component(folder "${rel}" DIRECTORY)
  if(folder STREQUAL "")
    set(folder api)
    set(allowed "")
  else()
    list(FIND platform_folders "${folder}" known)
    if(known EQUAL -1)
      read_includes("${file}")
      add_problem("${file}" "${content}" "" "src/platform/${folder} is no folder of the platform's: give it its rule here")
      continue()
    endif()
    set(allowed ${platform_${folder}})
  endif()
  read_includes("${file}")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target MATCHES "^platform/")
        add_problem("${file}" "${content}" "${line}" "the platform includes only its own headers, by their path from src/")
        continue()
      endif()
      string(REGEX REPLACE "^platform/" "" target "${target}")
      get_filename_component(target_folder "${target}" DIRECTORY)
      if(target_folder STREQUAL "" OR target_folder STREQUAL folder)
        continue()
      endif()
      list(FIND allowed "${target_folder}" found)
      if(found EQUAL -1)
        if(allowed)
          string(REPLACE ";" " " allowed_text "${allowed}")
          set(why "platform/${folder} may include only the API, its own headers and: ${allowed_text}")
        else()
          set(why "platform/${folder} may include only the API and its own headers")
        endif()
        add_problem("${file}" "${content}" "${line}" "${why}")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  # Printed as they are (an error message would be wrapped), one a line.
  message(NOTICE "Includes against the layers:\n${problems}")
  message(FATAL_ERROR "the includes above run against the layers (docs/architecture.md)")
endif()
