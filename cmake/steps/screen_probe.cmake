# A small window program for the end-to-end play-through: it draws pictures
# and texts as the game does and writes the back buffer to files, which the
# test compares with the game's screen.
if(NOT DEFINED MIREL_TESTS OR MIREL_TESTS)
  add_executable(screen_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/play/screen_probe.cpp)
  target_link_libraries(screen_probe PRIVATE mirel_internals)
  mirel_target_flags(screen_probe)
endif()
