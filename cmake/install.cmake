# The kit a game maker builds a game of their own with (cmake --install build
# --prefix DIR): the public header, the engine's static libraries with the
# libraries they need, mireltool, the cross toolchain file and the package
# configuration behind find_package(Mirel). The game, the tests and the
# benchmark are this project's own and are not part of it.
include(CMakePackageConfigHelpers)
set(MIREL_KIT_VERSION 3.10.0)
set(MIREL_KIT_CMAKE_DIR lib/cmake/Mirel)

install(FILES ${CMAKE_SOURCE_DIR}/include/mirel.h DESTINATION include)
install(TARGETS mirel mirel_archive ARCHIVE DESTINATION lib)
foreach(lib ${MIREL_DEP_LIBS})
  install(FILES ${MIREL_DEPS_PREFIX}/lib/lib${lib}.a DESTINATION lib)
endforeach()
if(TARGET mireltool)
  install(TARGETS mireltool RUNTIME DESTINATION bin)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake DESTINATION cmake)

# The configuration names what a game links and compiles with, written out
# from the same lists the engine itself is built with. The system libraries
# are the engine's own link interface (subsystem steps add to it) less the
# libraries installed above; a library target the kit does not hold is an error.
set(MIREL_KIT_SYSTEM_LIBS)
get_target_property(mirel_links mirel INTERFACE_LINK_LIBRARIES)
foreach(item ${mirel_links})
  if(item STREQUAL "mirel_archive" OR item STREQUAL "mirel_deps")
    continue()
  elseif(TARGET ${item} OR item MATCHES "[$<>:/]")
    message(FATAL_ERROR "the engine links ${item}, which the installed kit does not carry")
  endif()
  list(APPEND MIREL_KIT_SYSTEM_LIBS ${item})
endforeach()
set(MIREL_KIT_INCLUDE_DIR include)
set(MIREL_KIT_LIB_DIR lib)
# Named by the configuration when a project is configured without it.
set(MIREL_KIT_TOOLCHAIN cmake/mingw-w64-x86_64.cmake)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/MirelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kit/MirelConfig.cmake
  INSTALL_DESTINATION ${MIREL_KIT_CMAKE_DIR}
  PATH_VARS MIREL_KIT_INCLUDE_DIR MIREL_KIT_LIB_DIR MIREL_KIT_TOOLCHAIN)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/MirelConfigVersion.cmake
  VERSION ${MIREL_KIT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/kit/MirelConfig.cmake ${CMAKE_BINARY_DIR}/kit/MirelConfigVersion.cmake
  DESTINATION ${MIREL_KIT_CMAKE_DIR})
