# Configures and builds the tree as a port would: platform/ and the layer
# only, with the simulator's libraries made unfindable, so a find_package of
# either outside ADRELAY_BUILD_SIM fails here even on a machine that has them.
#
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... [-DMAKE_PROGRAM=...]
#         [-DCXX_COMPILER=...] [-DBUILD_TYPE=...] [-DWERROR=ON] -P port_build.cmake
#
# The configure is fresh every time; the build directory is kept, so after the
# first run only what changed is compiled again.
foreach(var SOURCE_DIR BINARY_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "port_build.cmake needs -D${var}=...")
  endif()
endforeach()

set(args -DADRELAY_BUILD_SIM=OFF -DADRELAY_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(MAKE_PROGRAM)
  list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(CXX_COMPILER)
  list(APPEND args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(BUILD_TYPE)
  list(APPEND args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(WERROR)
  list(APPEND args -DADRELAY_WERROR=ON)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --fresh --no-warn-unused-cli -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR} ${args}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 2 COMMAND_ERROR_IS_FATAL ANY)
