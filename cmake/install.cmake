# What `cmake --install` puts under the prefix, for a port built against an
# installed adrelay:
#
#   include/adrelay/platform/...           the interfaces a port implements
#   include/adrelay/layer.h, version.h     the layer's entry point, the version
#   include/adrelay/core/policies.h        the mediation policies' keys, which layer.h brings
#   include/adrelay/conformance/harness.h  with the suite, when it is built
#   lib/libadrelay_platform.a, libadrelay.a
#   lib/adrelay/conformance/...            the suite's objects
#   lib/cmake/adrelay/                     find_package(adrelay): the targets
#                                          adrelay::platform, adrelay::layer,
#                                          adrelay::conformance
#   lib/pkgconfig/adrelay.pc               the layer for builds without CMake
#
# The suite has an export set of its own, so that the package file looks for
# GoogleTest only when the suite is asked for (adrelayConfig.cmake.in).
include(CMakePackageConfigHelpers)

set(ADRELAY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/adrelay)

install(TARGETS adrelay_platform adrelay EXPORT adrelayTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILE_SET generated DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT adrelayTargets NAMESPACE adrelay:: DESTINATION ${ADRELAY_CMAKE_DIR})

if(ADRELAY_CONFORMANCE)
  install(TARGETS adrelay_conformance EXPORT adrelayConformanceTargets
    OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/adrelay/conformance
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT adrelayConformanceTargets NAMESPACE adrelay:: DESTINATION ${ADRELAY_CMAKE_DIR})
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/adrelayConfig.cmake.in
  ${PROJECT_BINARY_DIR}/adrelayConfig.cmake INSTALL_DESTINATION ${ADRELAY_CMAKE_DIR})
# Within a major version a release only adds, 0.x included (README.md,
# "Versions"): a port asking for 0.1 may be given 0.2, never 1.0.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/adrelayConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/adrelayConfig.cmake ${PROJECT_BINARY_DIR}/adrelayConfigVersion.cmake
  DESTINATION ${ADRELAY_CMAKE_DIR})

# The .pc file finds the prefix from where it lies, so an install can be moved
# (or made with --prefix) and still be right.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ADRELAY_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ADRELAY_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  set(ADRELAY_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(ADRELAY_PC_PREFIX "\${pcfiledir}/${up}")
  set(ADRELAY_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(ADRELAY_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/adrelay.pc.in ${PROJECT_BINARY_DIR}/adrelay.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/adrelay.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
