# Examples: one small program per capability, written as a game maker writes a
# game. They see only the public header: the engine library is linked with
# $<LINK_ONLY:...>, so its include folders (the source root among them) do not
# reach them, and `#include "engine/..."` fails to compile in an example.
# Their texts are UTF-8, as those of a game made with the kit (no code page
# 932 execution character set). They are built into examples/ of the build
# folder, beside a copy of their data (file/) and the archive that
# example_archive reads.
set(MIREL_EXAMPLES sprites text input sound archive sprite_bench window_modes async_loading transition first_game save_load story)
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
# example_story reads story.MRA (a folder "story"): two font files, as a game
# ships its own faces, and a background, packed with the story's key.
set(MIREL_STORY_ARCHIVE_KEY "mirel-story-key")
set(MIREL_STORY_FONT /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf)
set(MIREL_STORY_LATIN_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(MIREL_STORY_PACK_DIR ${CMAKE_BINARY_DIR}/generated/story_pack)
add_custom_command(
  OUTPUT ${MIREL_EXAMPLES_DIR}/story.MRA
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIREL_STORY_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIREL_STORY_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${MIREL_STORY_FONT} ${MIREL_STORY_PACK_DIR}/ipagp.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${MIREL_STORY_LATIN_FONT} ${MIREL_STORY_PACK_DIR}/DejaVuSans.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/file/picture/back_mix.png ${MIREL_STORY_PACK_DIR}/background.png
  COMMAND ${MIREL_FOLDERPACK} ${MIREL_STORY_PACK_DIR} ${MIREL_EXAMPLES_DIR}/story.MRA --key ${MIREL_STORY_ARCHIVE_KEY}
  DEPENDS build_time_tools ${MIREL_FOLDERPACK} ${MIREL_STORY_FONT} ${MIREL_STORY_LATIN_FONT} ${CMAKE_SOURCE_DIR}/file/picture/back_mix.png
  COMMENT "Packing the archive of example_story"
  VERBATIM)
add_custom_target(example_data DEPENDS ${MIREL_EXAMPLE_DATA} ${MIREL_EXAMPLES_DIR}/packed.MRA
                                       ${MIREL_EXAMPLES_DIR}/story.MRA)

foreach(name ${MIREL_EXAMPLES})
  add_executable(example_${name} WIN32 ${CMAKE_SOURCE_DIR}/examples/${name}.cpp)
  target_include_directories(example_${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(example_${name} PRIVATE $<LINK_ONLY:mirel>)
  # As a game built with the kit: the engine's flags without its code page 932
  # execution character set, so the examples' texts are UTF-8 (each calls
  # SetTextEncoding(TEXT_UTF8)).
  mirel_target_flags(example_${name})
  get_target_property(example_options example_${name} COMPILE_OPTIONS)
  list(REMOVE_ITEM example_options ${MIREL_CHARSET_FLAGS})
  set_target_properties(example_${name} PROPERTIES COMPILE_OPTIONS "${example_options}")
  set_target_properties(example_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MIREL_EXAMPLES_DIR})
  add_dependencies(example_${name} example_data)
endforeach()

# What the examples' compiler sees as include folders, for the test that
# keeps them to the public header.
file(GENERATE OUTPUT ${MIREL_EXAMPLES_DIR}/include_dirs.txt
  CONTENT "$<JOIN:$<TARGET_PROPERTY:example_sprites,INCLUDE_DIRECTORIES>,\n>\n")
