# The WebAssembly compiler has its own system headers; the host's
# header-only JSON library is shown to it through a folder that holds that
# library alone, never the rest of the host's /usr/include.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
find_package(nlohmann_json 3.10 REQUIRED)
get_target_property(host_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET host_include 0 host_include)
set(staged_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${staged_include})
if(NOT EXISTS ${staged_include}/nlohmann)
  file(CREATE_LINK ${host_include}/nlohmann ${staged_include}/nlohmann SYMBOLIC)
endif()
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged_include})
