# Each layer is a static, position-independent library made of every source under
# its folder, so a new file joins its layer without touching the build. The link
# lines below are the allowed dependency directions.
function(vel_layer name folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  set(_exclude ${ARGN})
  foreach(_ex IN LISTS _exclude)
    list(FILTER _srcs EXCLUDE REGEX "${_ex}")
  endforeach()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
