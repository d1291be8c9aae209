# Fails when a file under src/ includes a header of a folder its target may not
# use: a higher layer, a business area the including area does not declare, or
# the screens/ of another area (pages are opened through the page registry).
#
#   cmake -DSOURCE_DIR=<repo>/src -DRULES=<build>/include_rules.txt -P check_includes.cmake
#
# RULES holds one line per folder, "<folder>=<folders it may use>", written at
# configure time from the vel_layer/vel_area calls (cmake/VelLayers.cmake). A
# folder may use its own headers and, transitively, those of the folders it
# names. A rule may also name one header of another folder (an interface the
# two share) instead of the whole folder. Headers outside every project folder (the generated build_config.h,
# Qt, the standard library) are not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT RULES)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DRULES=<include_rules.txt> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${RULES}")
  message(FATAL_ERROR "no include rules at ${RULES}: configure the build first")
endif()

# The rules: a variable uses_<folder> per folder (a folder name with '/' is a
# valid variable name in CMake).
file(STRINGS "${RULES}" _lines)
set(_folders "")
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^([^=]+)=(.*)$")
    continue()
  endif()
  set(_f "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "[ \t]+" ";" _u "${CMAKE_MATCH_2}")
  list(REMOVE_ITEM _u "")
  list(APPEND _folders "${_f}")
  set("uses_${_f}" ${_u})
endforeach()

# The longest folder of the rules that holds <path> (relative to src/), or "".
function(_owner_folder path out)
  set(_best "")
  foreach(_f IN LISTS _folders)
    string(LENGTH "${_f}" _n)
    string(LENGTH "${_best}" _bn)
    if(_n GREATER _bn AND (path STREQUAL _f OR path MATCHES "^${_f}/"))
      set(_best "${_f}")
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

# Transitive closure of each folder's uses.
foreach(_f IN LISTS _folders)
  set(_closure ${uses_${_f}})
  set(_todo ${uses_${_f}})
  while(_todo)
    list(POP_FRONT _todo _next)
    foreach(_u IN LISTS uses_${_next})
      if(NOT _u IN_LIST _closure)
        list(APPEND _closure "${_u}")
        list(APPEND _todo "${_u}")
      endif()
    endforeach()
  endwhile()
  set("allowed_${_f}" ${_closure})
endforeach()

# The top-level folders under src/: an include that starts with one of them is
# a project header.
file(GLOB _tops LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(_project_tops "")
foreach(_t IN LISTS _tops)
  if(IS_DIRECTORY "${SOURCE_DIR}/${_t}")
    list(APPEND _project_tops "${_t}")
  endif()
endforeach()

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT _files)
set(_errors "")
set(_count 0)
foreach(_file IN LISTS _files)
  _owner_folder("${_file}" _from)
  file(STRINGS "${SOURCE_DIR}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(_inc IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _path "${_inc}")
    string(REGEX REPLACE "/.*$" "" _top "${_path}")
    if(NOT _path MATCHES "/" OR NOT _top IN_LIST _project_tops)
      continue() # build_config.h, a header beside the file, or not ours
    endif()
    _owner_folder("${_path}" _to)
    set(_why "")
    if(_from STREQUAL "")
      set(_why "the file is in no folder of the rules")
    elseif(_to STREQUAL "")
      set(_why "${_path} is in no folder of the rules")
    elseif(NOT _to STREQUAL _from)
      set(_ok FALSE)
      foreach(_a IN LISTS allowed_${_from})
        if(_to STREQUAL _a OR _to MATCHES "^${_a}/" OR _path STREQUAL _a)
          set(_ok TRUE)
          break()
        endif()
      endforeach()
      if(NOT _ok)
        string(REPLACE ";" " " _list "${allowed_${_from}}")
        if(_list STREQUAL "")
          set(_list "no other folder")
        endif()
        set(_why "${_from} may not use ${_to} (it may use: ${_list})")
      elseif(_from MATCHES "^features/" AND _path MATCHES "^features/[^/]+/screens/")
        # An area may use another's services and records, never its screens:
        # those are opened by id through the page registry.
        set(_why "${_from} may not include a screen of ${_to}: open it through the page registry")
      endif()
    endif()
    if(NOT _why STREQUAL "")
      # The line number, for the editor: count the lines before the include.
      file(READ "${SOURCE_DIR}/${_file}" _text)
      string(FIND "${_text}" "${_inc}" _at)
      string(SUBSTRING "${_text}" 0 ${_at} _before)
      string(REGEX MATCHALL "\n" _nl "${_before}")
      list(LENGTH _nl _line)
      math(EXPR _line "${_line} + 1")
      string(STRIP "${_inc}" _shown)
      string(APPEND _errors "  src/${_file}:${_line}: ${_shown}\n      ${_why}\n")
      math(EXPR _count "${_count} + 1")
    endif()
  endforeach()
endforeach()

if(_count GREATER 0)
  message(FATAL_ERROR "${_count} include(s) across the layer and area rules:\n${_errors}"
                      "Move the code to a folder both may use, declare the use in "
                      "src/CMakeLists.txt (vel_area ... USES), or go through a registry.")
endif()
list(LENGTH _files _n)
message(STATUS "include rules hold for ${_n} files")
