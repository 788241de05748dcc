# The engine's 2D pixel shaders: shaderpack (tools/build-time/shaders, a
# build-time tool run on the build machine) assembles them, packs them into an
# MRA archive, compresses the package with the engine's block compression and
# writes it as a byte array that the engine embeds (graphics/shaders.cpp
# expands it). The program itself then needs only d3d9.dll.
set(MIREL_SHADER_PACKAGE ${CMAKE_BINARY_DIR}/generated/shader_package.cpp)
set(MIREL_SHADER_PSO_DIR ${CMAKE_BINARY_DIR}/generated/shaders)
file(MAKE_DIRECTORY ${MIREL_SHADER_PSO_DIR})

add_custom_command(
  OUTPUT ${MIREL_SHADER_PACKAGE}
  COMMAND ${MIREL_SHADERPACK} ${MIREL_SHADER_PACKAGE} ${MIREL_SHADER_PSO_DIR}
  DEPENDS build_time_tools ${MIREL_SHADERPACK}
  COMMENT "Assembling and packing the pixel shaders"
  VERBATIM)
target_sources(mirel PRIVATE ${MIREL_SHADER_PACKAGE})

# The shader texts and their assembler built for Windows too, for the test that
# holds the assembler to D3DX's own output (tests/shader_assembly, under Wine).
if(NOT DEFINED MIREL_TESTS OR MIREL_TESTS)
  add_library(mirel_shader_assembly STATIC
    ${CMAKE_SOURCE_DIR}/tools/build-time/shaders/shader_sources.cpp
    ${CMAKE_SOURCE_DIR}/tools/build-time/shaders/shader_assembler.cpp)
  target_include_directories(mirel_shader_assembly PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(mirel_shader_assembly PUBLIC d3dx9)
  mirel_target_flags(mirel_shader_assembly)
endif()
