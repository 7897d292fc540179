# Builds examples/port against the installed adrelay in PREFIX alone and runs
# its tests. Nothing of the source tree may be on its include path: what it
# needs must have been installed.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../nested_build.cmake)

set(example_source ${SOURCE_DIR}/examples/port)
set(example ${WORK_DIR}/example)
set(args -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
if(WERROR)
  list(APPEND args "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
endif()
nested_configure(${example_source} ${example} ${args})

file(STRINGS ${example}/CMakeCache.txt found REGEX "^adrelay_DIR:")
if(NOT found STREQUAL "adrelay_DIR:PATH=${PREFIX}/lib/cmake/adrelay")
  message(FATAL_ERROR "the example found adrelay elsewhere than in the prefix: ${found}")
endif()
file(READ ${example}/compile_commands.json commands)
string(REGEX MATCHALL "-(I|isystem )[^ \"]+" includes "${commands}")
foreach(include ${includes})
  string(REGEX REPLACE "^-(I|isystem )" "" dir "${include}")
  cmake_path(IS_PREFIX PREFIX "${dir}" NORMALIZE in_prefix)
  cmake_path(IS_PREFIX SOURCE_DIR "${dir}" NORMALIZE in_tree)
  cmake_path(IS_PREFIX example "${dir}" NORMALIZE in_build)
  cmake_path(IS_PREFIX example_source "${dir}" NORMALIZE in_own)
  if(in_tree AND NOT (in_prefix OR in_build OR in_own))
    message(FATAL_ERROR "the example includes from the source tree: ${dir}")
  endif()
endforeach()

nested_build(${example})
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${example} --output-on-failure --parallel 2
  COMMAND_ERROR_IS_FATAL ANY)
