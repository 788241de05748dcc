# Examples: one small program per capability, written as a game maker writes a
# game. They see only the public header: the engine library is linked with
# $<LINK_ONLY:...>, so its include folders (the source root among them) do not
# reach them, and `#include "engine/..."` fails to compile in an example.
# They are built into examples/ of the build folder, beside a copy of their
# data (file/) and the archive that example_archive reads.
set(MIREL_EXAMPLES sprites text input sound archive sprite_bench window_modes async_loading transition first_game save_load)
set(MIREL_EXAMPLES_DIR ${CMAKE_BINARY_DIR}/examples)

# The examples' data: the game's own pictures and sounds under short names.
set(MIREL_EXAMPLE_FILES
  "picture/player.png=player.png"
  "picture/fire.png=fire.png"
  "picture/cacao.png=cacao.png"
  "picture/choco_a.png=choco.png"
  "picture/back_get.png=background.png"
  "picture/back_fire.png=background2.png"
  "picture/back_crush.png=background3.png"
  "music/オリャ.wav=shout.wav"
  "music/fire8.mp3=fire.mp3"
  "music/unicorn arrenge.mp3=music.mp3")
set(MIREL_EXAMPLE_DATA)
foreach(pair ${MIREL_EXAMPLE_FILES})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(
    OUTPUT ${MIREL_EXAMPLES_DIR}/file/${to}
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/file/${from}" ${MIREL_EXAMPLES_DIR}/file/${to}
    DEPENDS "${CMAKE_SOURCE_DIR}/file/${from}"
    VERBATIM)
  list(APPEND MIREL_EXAMPLE_DATA ${MIREL_EXAMPLES_DIR}/file/${to})
endforeach()

# example_archive reads packed.MRA, which stands in for a folder "packed": the
# same pictures, packed with the key the example sets, by folderpack (the
# build-time twin of `mireltool pack`, run on the build machine).
set(MIREL_EXAMPLE_ARCHIVE_KEY "mirel-example-key")
set(MIREL_EXAMPLE_PACK_DIR ${CMAKE_BINARY_DIR}/generated/example_pack)
add_custom_command(
  OUTPUT ${MIREL_EXAMPLES_DIR}/packed.MRA
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIREL_EXAMPLE_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIREL_EXAMPLE_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/file/picture/player.png ${CMAKE_SOURCE_DIR}/file/picture/back_model.png
          ${CMAKE_SOURCE_DIR}/file/picture/choco_a.png ${MIREL_EXAMPLE_PACK_DIR}
  COMMAND ${MIREL_FOLDERPACK} ${MIREL_EXAMPLE_PACK_DIR} ${MIREL_EXAMPLES_DIR}/packed.MRA --key ${MIREL_EXAMPLE_ARCHIVE_KEY}
  DEPENDS build_time_tools ${MIREL_FOLDERPACK} ${CMAKE_SOURCE_DIR}/file/picture/player.png ${CMAKE_SOURCE_DIR}/file/picture/back_model.png
          ${CMAKE_SOURCE_DIR}/file/picture/choco_a.png
  COMMENT "Packing the archive of example_archive"
  VERBATIM)
add_custom_target(example_data DEPENDS ${MIREL_EXAMPLE_DATA} ${MIREL_EXAMPLES_DIR}/packed.MRA)

foreach(name ${MIREL_EXAMPLES})
  add_executable(example_${name} WIN32 ${CMAKE_SOURCE_DIR}/examples/${name}.cpp)
  target_include_directories(example_${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(example_${name} PRIVATE $<LINK_ONLY:mirel>)
  mirel_target_flags(example_${name})
  set_target_properties(example_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MIREL_EXAMPLES_DIR})
  add_dependencies(example_${name} example_data)
endforeach()

# What the examples' compiler sees as include folders, for the test that
# keeps them to the public header.
file(GENERATE OUTPUT ${MIREL_EXAMPLES_DIR}/include_dirs.txt
  CONTENT "$<JOIN:$<TARGET_PROPERTY:example_sprites,INCLUDE_DIRECTORIES>,\n>\n")
