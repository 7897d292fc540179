# Builds consumer/ as a game that vendors adrelay: its CMakeLists.txt
# add_subdirectory's the tree, with the options at their defaults for a
# project that is not the top level. Then runs the program.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../nested_build.cmake)

set(vendored ${WORK_DIR}/vendored)
set(args -DADRELAY_SOURCE_DIR=${SOURCE_DIR})
if(WERROR)
  list(APPEND args -DADRELAY_WERROR=ON "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
endif()
nested_configure(${CMAKE_CURRENT_LIST_DIR}/consumer ${vendored} ${args})
nested_build(${vendored})
execute_process(COMMAND ${vendored}/consumer COMMAND_ERROR_IS_FATAL ANY)
