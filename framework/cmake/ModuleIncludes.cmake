include_guard(GLOBAL)

# fw_module_includes(<target> [<folder> ...])
#
# Gives <target> an include root of its own that holds only its folders (default: the current
# source folder), each at its path below the project's source root, so that
#   #include "framework/core/result.hpp"
# works in the target and in whatever links it, and nowhere else. There is no global include
# root: a header of a module that a target does not link does not exist for it, and the build
# fails on a wrong include.
function(fw_module_includes target)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${folders})
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${FW_SOURCE_ROOT} ${folder})
    get_filename_component(parent ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${relative} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
