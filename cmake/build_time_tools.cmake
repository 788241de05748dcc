# The tools the build runs (tools/build-time: the shader packer, the examples'
# archive packer) are a small project of their own, built with the build
# machine's C++ compiler and run there, never under Wine. Its build is checked
# on every build of the engine, so edits to the tools or to the archive
# library they share reach their outputs.
include(ExternalProject)

find_program(MIREL_HOST_CXX NAMES g++ c++ DOC "C++ compiler of the build machine, for the build-time tools")
if(NOT MIREL_HOST_CXX)
  message(FATAL_ERROR "No C++ compiler for the build machine (g++) was found; the build runs tools of its own "
                      "built with it. On Debian: apt-get install g++ (tools/build.sh --setup installs it).")
endif()

set(MIREL_BUILD_TIME_DIR ${CMAKE_BINARY_DIR}/build-time)
set(MIREL_SHADERPACK ${MIREL_BUILD_TIME_DIR}/shaderpack)
set(MIREL_FOLDERPACK ${MIREL_BUILD_TIME_DIR}/folderpack)
ExternalProject_Add(build_time_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/build-time
  BINARY_DIR ${MIREL_BUILD_TIME_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${MIREL_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${MIREL_SHADERPACK} ${MIREL_FOLDERPACK}
  # Its output stays in the build's log only when something fails.
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
