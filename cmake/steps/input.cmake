# Input: the standard DirectInput data formats (c_dfDIKeyboard, c_dfDIMouse2,
# c_dfDIJoystick) are static data of MinGW's dinput8 library. DirectInput
# itself is reached through COM, so no import of dinput8.dll results.
target_link_libraries(mirel PUBLIC dinput8)

# A small window program for the end-to-end input test: it starts the engine
# and writes what the input operations read each frame to a file. (The
# tests option is declared after the steps: undefined means its default, on.)
if(NOT DEFINED MIREL_TESTS OR MIREL_TESTS)
  add_executable(input_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/input_probe/input_probe.cpp)
  target_link_libraries(input_probe PRIVATE mirel_internals)
  mirel_target_flags(input_probe)
endif()
