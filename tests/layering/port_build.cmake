# Configures and builds the tree as a port would: platform/ and the layer
# only, with the simulator's libraries made unfindable, so a find_package of
# either outside ADRELAY_BUILD_SIM fails here even on a machine that has them.
#
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... [-DMAKE_PROGRAM=...]
#         [-DCXX_COMPILER=...] [-DBUILD_TYPE=...] [-DWERROR=ON] -P port_build.cmake
foreach(var SOURCE_DIR BINARY_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "port_build.cmake needs -D${var}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../nested_build.cmake)

set(args -DADRELAY_BUILD_SIM=OFF -DADRELAY_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(WERROR)
  list(APPEND args -DADRELAY_WERROR=ON)
endif()
nested_configure(${SOURCE_DIR} ${BINARY_DIR} ${args})
nested_build(${BINARY_DIR})
