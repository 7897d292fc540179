# Builds consumer/consumer.cpp with the flags `pkg-config --cflags --libs
# adrelay` gives for the install in PREFIX, and nothing else, then runs it.
cmake_minimum_required(VERSION 3.25)
set(pc_dir ${PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir}) # and no other .pc file
execute_process(COMMAND ${PKG_CONFIG} --modversion adrelay OUTPUT_VARIABLE version
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "adrelay.pc says version ${version}, the project ${VERSION}")
endif()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs adrelay OUTPUT_VARIABLE flags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(warnings)
if(WERROR)
  set(warnings -Wall -Wextra -Werror)
endif()
set(program ${WORK_DIR}/pkg-config-consumer)
execute_process(COMMAND ${CXX_COMPILER} ${warnings} ${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp ${flags} -o ${program}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${program} ${VERSION} COMMAND_ERROR_IS_FATAL ANY)
