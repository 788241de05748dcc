# The engine's 2D pixel shaders: shaderpack (tools/shaders) assembles them with
# D3DX under Wine, packs them into an MRA archive, compresses the package with
# the engine's block compression and writes it as a byte array that the engine
# embeds (graphics/shaders.cpp expands it). The program itself then needs only
# d3d9.dll. shaderpack links the archive library (mirel_archive), not the
# engine library, which embeds its output.
set(MIREL_SHADER_PACKAGE ${CMAKE_BINARY_DIR}/generated/shader_package.cpp)
set(MIREL_SHADER_PSO_DIR ${CMAKE_BINARY_DIR}/generated/shaders)
file(MAKE_DIRECTORY ${MIREL_SHADER_PSO_DIR})

add_executable(shaderpack
  ${CMAKE_SOURCE_DIR}/tools/shaders/build_shaders.cpp
  ${CMAKE_SOURCE_DIR}/tools/shaders/shader_sources.cpp)
target_include_directories(shaderpack PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(shaderpack PRIVATE mirel_archive d3dx9)
mirel_target_flags(shaderpack)

add_custom_command(
  OUTPUT ${MIREL_SHADER_PACKAGE}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/wine.sh $<TARGET_FILE:shaderpack> ${MIREL_SHADER_PACKAGE} ${MIREL_SHADER_PSO_DIR}
  DEPENDS shaderpack
  COMMENT "Assembling and packing the pixel shaders"
  VERBATIM)
target_sources(mirel PRIVATE ${MIREL_SHADER_PACKAGE})
