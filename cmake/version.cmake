# The version the build reports: the project version, and the commit when the
# source tree is a git checkout of its own. Computed at configure time; with no
# git, or a tree that is not a checkout (a release archive, or adrelay vendored
# inside a game's repository), the commit is left empty and nothing fails.
set(ADRELAY_GIT_COMMIT "")
find_package(Git QUIET)
if(Git_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" own)
  endif()
  if(NOT failed AND top STREQUAL own)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ADRELAY_GIT_COMMIT RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
      set(ADRELAY_GIT_COMMIT "")
    endif()
    # Configure again whenever HEAD moves (a commit, a checkout), so the
    # commit shown is the one built.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head_log RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      cmake_path(ABSOLUTE_PATH head_log BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      if(EXISTS "${head_log}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
      endif()
    endif()
  endif()
endif()

set(ADRELAY_VERSION_TEXT "${PROJECT_VERSION}")
if(ADRELAY_GIT_COMMIT)
  string(APPEND ADRELAY_VERSION_TEXT " (git ${ADRELAY_GIT_COMMIT})")
endif()

# adrelay/version.h, beside the platform headers of the build and of an
# install.
set(ADRELAY_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${ADRELAY_GENERATED_INCLUDE_DIR}/adrelay/version.h @ONLY)
