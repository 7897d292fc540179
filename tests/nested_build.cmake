# What the tests that configure and build a project of their own share, for
# their -P scripts. The test passes the outer build's settings (tests/
# CMakeLists.txt, ADRELAY_NESTED_BUILD_ARGS): GENERATOR, and MAKE_PROGRAM,
# CXX_COMPILER and BUILD_TYPE when set. The configure starts from no cache
# every time, so that it looks for every package again; the objects are kept,
# so after the first run only what changed is compiled again. (--fresh would
# take the objects of the top directory's targets with the cache.)

function(nested_configure source binary)
  set(args -G ${GENERATOR})
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(CXX_COMPILER)
    list(APPEND args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
  if(BUILD_TYPE)
    list(APPEND args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
  endif()
  file(REMOVE ${binary}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --no-warn-unused-cli -S ${source} -B ${binary} ${args} ${ARGN}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(nested_build binary)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${binary} --parallel 2 COMMAND_ERROR_IS_FATAL ANY)
endfunction()
