# check_layers.cmake - refuses an include that runs against the layers.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
#
# Each folder under src/ may include only the folders listed for it below
# (its own included). Above the platform, only the platform's API headers
# (src/platform/*.h) may be included, never a backend's, and no system or
# third-party header that ties the code to one platform. An effect includes
# no other effect. Inside the platform each folder has its own list, as
# docs/architecture.md draws it. And no two units (x.cpp with its x.h, one
# folder) include each other's headers.
#
# Both "quoted" and <angle-bracket> includes are read. An include names a
# file of ours when, with its `.` and `..` resolved, it leads into one of the
# folders below under src/ (the build's include path is src/); a quoted one
# is looked for beside the including file first, as the compiler does. Any
# other angle-bracket include is a system or third-party header. Any breach
# is printed as FILE:LINE with the rule it breaks, and fails.


# Above the platform.
set(allowed_driver   driver effects globe compose assets colour console platform)
set(allowed_effects  effects assets colour console platform)
set(allowed_globe    globe assets colour console platform)
set(allowed_compose  compose colour console platform)
set(allowed_assets   assets colour console platform)
set(allowed_colour   colour console platform)
set(allowed_console  console platform)
set(demo_layers driver effects globe compose assets colour console)
set(our_folders ${demo_layers} platform)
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
#   turning a picture into terminal cells: for the terminal, knowing nothing of it
set(platform_cellfit     core pixels)
#   the backends; none includes another but through headless_run.h
set(platform_headless    core pixels sound)
set(platform_terminal    core pixels sound tty cellfit)
set(platform_plain       core sound tty)
set(platform_window      core pixels sound headless)
set(platform_web         core pixels sound)
set(platform_winconsole  core)
#   the video encoders the headless backend drives (headless/video.h)
set(platform_ffmpeg      core headless)
set(platform_no_video    headless)
#   the bootstrap table: knows every backend by its bootstrap entry alone
set(platform_start       core sound)
set(platform_folders core pixels posix win32 sound sound/mpg123 sound/sdl sound/win32 sound/web tty cellfit
  headless terminal plain window web winconsole ffmpeg no_video start)

set(problems "")
set(units "")

# Appends "WHERE: LINE_TEXT  (WHY)", WHERE being FILE:LINE.
function(add_problem where line why)
  set(problems "${problems}${where}: ${line}  (${why})\n" PARENT_SCOPE)
endfunction()

# Sets `${out}` to the path from src/ of the file that `path`, as written in
# an include of kind `kind` ("quoted" or "angle") in src/`from`/, names, with
# `.` and `..` resolved; "" when it leads out of src/. Sets `${out}_local` when
# a quoted include was found beside the including file rather than from src/.
function(resolve_include out kind path from)
  set(local "")
  cmake_path(SET from_src NORMALIZE "${path}")
  if(from_src MATCHES "^\\.\\./|^\\.\\.$|^/|^[A-Za-z]:")
    set(from_src "")
  endif()
  if(kind STREQUAL "quoted" AND NOT path MATCHES "^/")
    if(from STREQUAL "")
      set(beside "${path}")
    else()
      set(beside "${from}/${path}")
    endif()
    cmake_path(SET beside NORMALIZE "${beside}")
    if(beside MATCHES "^\\.\\./|^\\.\\.$")
      set(beside "")
    endif()
    # As the compiler looks: beside the including file, then from src/; a
    # path that climbs out of src/ from there can only mean the former.
    if(NOT beside STREQUAL "" AND (EXISTS "${SOURCE_DIR}/src/${beside}" OR from_src STREQUAL ""))
      set(from_src "${beside}")
      set(local ON)
    endif()
  endif()
  set(${out} "${from_src}" PARENT_SCOPE)
  set(${out}_local "${local}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
foreach(file ${files})
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  file(RELATIVE_PATH from_src "${SOURCE_DIR}/src" "${file}")
  get_filename_component(own_folder "${from_src}" DIRECTORY)
  get_filename_component(own_name "${file}" NAME_WE)
  string(REGEX REPLACE "\\.[^./]*$" "" own_unit "${from_src}")
  list(APPEND units "${own_unit}")
  string(REGEX REPLACE "/.*" "" layer "${from_src}")
  if(own_folder STREQUAL "")
    set(layer "")
  endif()

  # Which rules hold here: those of a demo layer, or of a platform folder.
  set(allowed "")
  if(layer STREQUAL "platform")
    if(own_folder STREQUAL "platform")
      set(folder api)
    else()
      string(SUBSTRING "${own_folder}" 9 -1 folder)
      list(FIND platform_folders "${folder}" known)
      if(known EQUAL -1)
        add_problem("${rel}:1" "" "src/platform/${folder} is no folder of the platform's: give it its rule here")
        continue()
      endif()
      set(allowed ${platform_${folder}})
    endif()
  else()
    list(FIND demo_layers "${layer}" known)
    if(known EQUAL -1)
      # Outside the layers: only the units' includes of one another count.
      set(layer "")
    endif()
  endif()

  # The include lines, each with its number: each is looked for after the
  # one before it, so that lines of the same text get numbers of their own.
  file(READ "${file}" content)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(rest "\n${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    string(FIND "${rest}" "\n${line}" at)
    if(at EQUAL -1)
      continue()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR number "${number} + ${count} + 1")
    string(LENGTH "${line}" length)
    math(EXPR after "${at} + 1 + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    set(where "${rel}:${number}")

    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(kind quoted)
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(kind angle)
    else()
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
    resolve_include(target ${kind} "${written}" "${own_folder}")
    string(REGEX REPLACE "/.*" "" target_layer "${target}")
    list(FIND our_folders "${target_layer}" found)
    if(found EQUAL -1 OR NOT target MATCHES "/")
      set(ours OFF)
    else()
      set(ours ON)
    endif()
    if(target STREQUAL written OR target STREQUAL "")
      set(named "")
    else()
      set(named "; it names ${target}")
    endif()

    # A unit's include of another's header, kept for the pairs below.
    if(NOT target STREQUAL "" AND (ours OR kind STREQUAL "quoted"))
      string(REGEX REPLACE "\\.[^./]*$" "" target_unit "${target}")
      if(NOT target_unit STREQUAL own_unit AND NOT DEFINED "uses_${own_unit}+${target_unit}")
        set("uses_${own_unit}+${target_unit}" "${where}: ${line}")
        list(APPEND "used_by_${own_unit}" "${target_unit}")
      endif()
    endif()

    if(layer STREQUAL "platform")
      if(kind STREQUAL "angle" AND NOT ours)
        continue()
      endif()
      if(NOT target MATCHES "^platform/")
        add_problem("${where}" "${line}" "the platform includes only its own headers, by their path from src/${named}")
        continue()
      endif()
      string(SUBSTRING "${target}" 9 -1 target_rest)
      get_filename_component(target_folder "${target_rest}" DIRECTORY)
      if(NOT target_folder STREQUAL "" AND NOT target_folder STREQUAL folder)
        list(FIND allowed "${target_folder}" found)
        if(found EQUAL -1)
          if(allowed)
            string(REPLACE ";" " " allowed_text "${allowed}")
            set(why "platform/${folder} may include only the API, its own headers and: ${allowed_text}")
          else()
            set(why "platform/${folder} may include only the API and its own headers")
          endif()
          add_problem("${where}" "${line}" "${why}${named}")
          continue()
        endif()
      endif()
      if(target_local)
        add_problem("${where}" "${line}" "the platform includes only its own headers, by their path from src/${named}")
      endif()
    elseif(NOT layer STREQUAL "")
      list(JOIN allowed_${layer} " " allowed_text)
      if(kind STREQUAL "angle" AND NOT ours)
        if(NOT target STREQUAL "")
          set(written "${target}")
        endif()
        if(written MATCHES "${platform_only_system}")
          add_problem("${where}" "${line}" "only the platform includes system and third-party headers")
        endif()
        continue()
      endif()
      if(target STREQUAL "")
        add_problem("${where}" "${line}" "${layer} may include only: ${allowed_text}; this leads out of src/")
        continue()
      endif()
      if(NOT target MATCHES "/")
        # A header beside no folder of ours: nothing to go by.
        continue()
      endif()
      string(REGEX MATCH "/.*" target_rest "${target}")
      string(SUBSTRING "${target_rest}" 1 -1 target_rest)
      list(FIND allowed_${layer} "${target_layer}" found)
      if(found EQUAL -1)
        add_problem("${where}" "${line}" "${layer} may include only: ${allowed_text}${named}")
      elseif(target_layer STREQUAL "platform" AND target_rest MATCHES "/")
        add_problem("${where}" "${line}" "above the platform only its API headers, src/platform/*.h${named}")
      elseif(layer STREQUAL "effects" AND target_layer STREQUAL "effects")
        get_filename_component(target_name "${target_rest}" NAME_WE)
        if(NOT target_name STREQUAL own_name)
          add_problem("${where}" "${line}" "one effect does not reach into another${named}")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

# Two units that include each other's headers: both includes, each naming
# the other.
list(REMOVE_DUPLICATES units)
foreach(unit ${units})
  foreach(other ${used_by_${unit}})
    if(unit STRLESS other AND DEFINED "uses_${other}+${unit}")
      set(one "${uses_${unit}+${other}}")
      set(back "${uses_${other}+${unit}}")
      string(REGEX MATCH "^[^ ]+:[0-9]+" one_where "${one}")
      string(REGEX MATCH "^[^ ]+:[0-9]+" back_where "${back}")
      set(why "units ${unit} and ${other} include each other: two units may not use each other")
      set(problems "${problems}${one}  (${why}; back at ${back_where})\n")
      set(problems "${problems}${back}  (${why}; back at ${one_where})\n")
    endif()
  endforeach()
endforeach()

if(problems)
  # Printed as they are (an error message would be wrapped), one a line.
  message(NOTICE "Includes against the layers:\n${problems}")
  message(FATAL_ERROR "the includes above run against the layers (docs/architecture.md)")
endif()
