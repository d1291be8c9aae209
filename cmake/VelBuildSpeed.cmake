# Build speed: a compiler cache that also hits when the same commit is built in
# another folder, and the Qt and standard headers compiled once.

option(VEL_CCACHE "Compile through ccache when it is installed" ON)
option(VEL_PCH "Precompile the Qt and standard headers the targets use" ON)
option(VEL_FAST_LINK "Link with lld (else gold) when the compiler can use it" ON)

# The test program with the sanitisers is over a gigabyte: the default linker
# takes minutes over it where lld takes seconds.
if(VEL_FAST_LINK)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VEL_HAS_LLD)
  if(VEL_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    check_linker_flag(CXX -fuse-ld=gold VEL_HAS_GOLD)
    if(VEL_HAS_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  endif()
endif()

# ccache hashes paths under the source folder relative to it (the build folders
# sit under it too), leaves the working folder out, and the compiler maps the
# folder out of the debug information and __FILE__, so a clone elsewhere gets
# the same objects. The sloppiness lets compilations that use a precompiled
# header hit as well.
find_program(CCACHE_PROGRAM ccache)
if(VEL_CCACHE AND CCACHE_PROGRAM)
  set(_vel_launcher env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_vel_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_vel_launcher})
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

# The third-party headers most of the tree includes. Only headers from outside
# the project go here: a project header would hide a missing include and
# blur the layer rules.
set(VEL_PCH_HEADERS
    <algorithm> <chrono> <cmath> <exception> <functional> <memory> <optional> <stdexcept>
    <utility> <vector>
    <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
    <QString> <QStringList> <QTimer>
    <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton>
    <QVBoxLayout> <QWidget>
    <qcoro/qcorotask.h>)

# Gives the first target the precompiled header and lets the others, built
# with the same flags, reuse it: one header compiled for the whole tree.
function(vel_share_precompiled_headers first)
  if(NOT VEL_PCH)
    return()
  endif()
  target_precompile_headers(${first} PRIVATE ${VEL_PCH_HEADERS})
  foreach(_t IN LISTS ARGN)
    target_precompile_headers(${_t} REUSE_FROM ${first})
  endforeach()
endfunction()

# Moves the defines of <target> that carry a path of this build (the source or
# build folder, a target's file) from the whole target to the sources that
# name them. With a precompiled header ccache hashes every define, so one such
# path on every command line would keep a build in another folder from hitting.
# A define a header names stays on the whole target.
function(vel_localize_path_defines target)
  get_target_property(_defs ${target} COMPILE_DEFINITIONS)
  if(NOT _defs)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_kept "")
  foreach(_d IN LISTS _defs)
    string(FIND "${_d}" "${CMAKE_SOURCE_DIR}" _in_src)
    string(FIND "${_d}" "${CMAKE_BINARY_DIR}" _in_bin)
    string(FIND "${_d}" "$<TARGET_FILE" _in_target)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" _name "${_d}")
    if(_in_src EQUAL -1 AND _in_bin EQUAL -1 AND _in_target EQUAL -1)
      list(APPEND _kept "${_d}")
      continue()
    endif()
    set(_users "")
    set(_in_header FALSE)
    foreach(_s IN LISTS _sources)
      file(STRINGS "${_s}" _hits REGEX "(^|[^A-Za-z0-9_])${_name}([^A-Za-z0-9_]|$)")
      if(_hits)
        if(_s MATCHES "\\.(h|hpp)$")
          set(_in_header TRUE)
        endif()
        list(APPEND _users "${_s}")
      endif()
    endforeach()
    if(_in_header)
      list(APPEND _kept "${_d}")
    else()
      set_property(SOURCE ${_users} APPEND PROPERTY COMPILE_DEFINITIONS "${_d}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${_kept}")
endfunction()
