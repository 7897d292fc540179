# Builds the tree as a port's build machine would (no simulator, no tests) and
# installs it into PREFIX. Files an earlier run installed that this one did not
# are removed, so the prefix holds exactly one install.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../nested_build.cmake)

set(tree ${WORK_DIR}/tree)
set(args -DADRELAY_BUILD_SIM=OFF -DADRELAY_BUILD_TESTS=OFF -DADRELAY_BUILD_CONFORMANCE=ON)
if(WERROR)
  list(APPEND args -DADRELAY_WERROR=ON)
endif()
nested_configure(${SOURCE_DIR} ${tree} ${args})
nested_build(${tree})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${tree} --prefix ${PREFIX} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(STRINGS ${tree}/install_manifest.txt installed)
file(GLOB_RECURSE present LIST_DIRECTORIES false ${PREFIX}/*)
foreach(f ${present})
  if(NOT f IN_LIST installed)
    file(REMOVE ${f})
  endif()
endforeach()

foreach(f lib/cmake/adrelay/adrelayConfig.cmake lib/cmake/adrelay/adrelayConfigVersion.cmake lib/pkgconfig/adrelay.pc
          include/adrelay/layer.h include/adrelay/version.h include/adrelay/conformance/harness.h)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "the install has no ${f}")
  endif()
endforeach()
