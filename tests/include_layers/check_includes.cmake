# Checks that every #include "..." in src/ points down the layers, never up:
#   common < imaging < tilelib, patterns < engine < outputs < session < ui, cli < app
# A file may include files of its own folder and of the layers below its own;
# tilelib and patterns sit side by side and include neither the other, as do
# ui and cli; app includes ui and what is below it. Every offending include is
# printed as file:line with the rule it breaks, and any fails the check. The
# windows (ui, app) are also held to the session's door: no writing into its
# workspace, no waiting for an operation in a nested event loop.
#
#   cmake -DSOURCE_ROOT=<the folder that holds src/> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_ROOT}/src")
  message(FATAL_ERROR "SOURCE_ROOT \"${SOURCE_ROOT}\" holds no src folder")
endif()

# What each layer may include besides its own folder. The core layers are the
# folders of src/core, the programs those of src.
set(may_common)
set(may_imaging common)
set(may_tilelib imaging ${may_imaging})
set(may_patterns imaging ${may_imaging})
set(may_engine tilelib patterns ${may_tilelib})
set(may_outputs engine ${may_engine})
set(may_session outputs ${may_outputs})
set(may_ui session ${may_session})
set(may_cli session ${may_session})
set(may_app ui ${may_ui})
set(layers common imaging tilelib patterns engine outputs session ui cli app)
string(REPLACE ";" ", " layer_names "${layers}")
# Generated into the build folder and of no layer: the version and build information.
set(generated_headers build_info.h)

file(GLOB_RECURSE files RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/src/*")
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp|cc)$")
set(offences 0)
foreach(file IN LISTS files)
  if(file MATCHES "^src/core/([^/]+)/")
    set(layer ${CMAKE_MATCH_1})
  elseif(file MATCHES "^src/([^/]+)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer "")
  endif()
  if(NOT layer IN_LIST layers)
    message("${file}: its folder is no layer (${layer_names})")
    math(EXPR offences "${offences} + 1")
    continue()
  endif()
  get_filename_component(folder "${SOURCE_ROOT}/${file}" DIRECTORY)

  # One list element per line: characters that CMake lists treat specially
  # go first (no include names them).
  file(READ "${SOURCE_ROOT}/${file}" text)
  string(REGEX REPLACE "[][;\\\\]" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # The windows read the open mosaic and change it through the session's
    # edits and operations only, and continue after an operation in a
    # continuation, never in a nested event loop.
    if(layer STREQUAL "ui" OR layer STREQUAL "app")
      if(line MATCHES "MutableWorkspace[ \t]*\\(")
        message("${file}:${number}: a window writes into the session's workspace: change it through the session's edits")
        math(EXPR offences "${offences} + 1")
      endif()
      if(line MATCHES "(\\.|->)[ \t]*Wait[ \t]*\\([ \t]*\\)")
        message("${file}:${number}: a window waits for an operation: continue with Session::WhenFinished")
        math(EXPR offences "${offences} + 1")
      endif()
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "(^|/)\\.\\.(/|$)")
      message("${file}:${number}: \"${included}\" climbs out of the file's folder: an include names a layer's folder")
      math(EXPR offences "${offences} + 1")
      continue()
    endif()
    if(EXISTS "${folder}/${included}" OR included IN_LIST generated_headers)
      continue() # beside the file, or generated
    endif()
    if(included MATCHES "^([^/]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL layer OR target IN_LIST may_${layer})
        continue()
      endif()
      if(may_${layer})
        string(REPLACE ";" ", " allowed "${may_${layer}}")
      else()
        set(allowed "nothing of another layer")
      endif()
      message("${file}:${number}: \"${included}\" is not below ${layer}: ${layer} may include ${allowed}")
    else()
      message("${file}:${number}: \"${included}\" is in no layer: an include names a layer's folder (${layer_names}) or a file beside it")
    endif()
    math(EXPR offences "${offences} + 1")
  endforeach()
endforeach()

list(LENGTH files count)
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} offence(s) against the layers of src/ (lowest first: "
                      "common < imaging < tilelib, patterns < engine < outputs < session < ui, cli < app)")
endif()
message("The includes of ${count} files in src/ follow the layers")
