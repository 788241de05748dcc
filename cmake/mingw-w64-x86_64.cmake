# Cross toolchain: 64-bit Windows programs from MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH ${MIREL_DEPS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Installed with the Mirel kit (KIT/cmake/), the kit is one more root, so that
# find_package(Mirel) finds KIT/lib/cmake/Mirel while packages are looked for
# under the roots only.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../lib/cmake/Mirel/MirelConfig.cmake)
  get_filename_component(MIREL_KIT_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MIREL_KIT_ROOT})
endif()
