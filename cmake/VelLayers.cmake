# The layers and business areas of the program, and the one list of who may use whom.
#
# Each layer is a static, position-independent library made of every source under
# its folder, so a new file joins its layer without touching the build. The link
# lines are the allowed dependency directions; every call below also records the
# rule in VEL_INCLUDE_RULES, which the include check of the test suite reads
# (tests/structure/check_includes.cmake): a file may include only headers of its
# own folder and of the folders its target declares, directly or through them.

set_property(GLOBAL PROPERTY VEL_INCLUDE_RULES "")

function(_vel_glob out folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# vel_layer(<target> <folder under src/> [USES <folder>...] [EXCLUDE <regex>...])
# USES names the folders (layers or areas) whose headers this one may include, or
# single headers of a folder it shares only an interface with.
function(vel_layer name folder)
  cmake_parse_arguments(L "" "" "USES;EXCLUDE;LINKS" ${ARGN})
  _vel_glob(_srcs ${folder})
  foreach(_ex IN LISTS L_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${_ex}")
  endforeach()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(L_LINKS)
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  endif()
  string(REPLACE ";" " " _uses "${L_USES}")
  set_property(GLOBAL APPEND PROPERTY VEL_INCLUDE_RULES "${folder}=${_uses}")
  set_property(GLOBAL APPEND PROPERTY VEL_LAYER_TARGETS ${name})
endfunction()

# vel_area(<area> [USES <area>...]): a business area under src/features/<area>,
# built as the library vel_<area>. It may use core (and what core uses) and the
# areas it names; nothing else.
function(vel_area area)
  cmake_parse_arguments(A "" "" "USES" ${ARGN})
  set(_folders features/${area} core)
  set(_links vel_core)
  foreach(_u IN LISTS A_USES)
    list(APPEND _folders features/${_u})
    list(APPEND _links vel_${_u})
  endforeach()
  list(REMOVE_ITEM _folders features/${area})
  vel_layer(vel_${area} features/${area} USES ${_folders} LINKS ${_links})
  set_property(GLOBAL APPEND PROPERTY VEL_AREA_TARGETS vel_${area})
endfunction()

# Writes the rules for the include check once every layer and area is declared.
function(vel_write_include_rules file)
  get_property(_rules GLOBAL PROPERTY VEL_INCLUDE_RULES)
  string(REPLACE ";" "\n" _text "${_rules}")
  file(WRITE ${file} "${_text}\n")
endfunction()
