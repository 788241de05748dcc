# Every folder tests/<name>/ with C++ files becomes one GoogleTest program
# test_<name>.exe, run under Wine (the crosscompiling emulator) by CTest, each in
# a working folder of its own so that Log.txt and fixtures do not collide.
# Shell scripts tests/e2e/*.sh are end-to-end tests run as they stand.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A program links the engine with its internal headers unless its folder names
# the libraries it tests. public_api is written as a game is: the public header only.
set(MIREL_TEST_LIBS_game kurumikko_rules)
set(MIREL_TEST_LIBS_public_api mirel)
# hostile calls every public operation with bad input, one case per process.
set(MIREL_TEST_LIBS_hostile mirel)
# shader_assembly holds the build-time shader assembler to D3DX's output.
set(MIREL_TEST_LIBS_shader_assembly mirel_shader_assembly)

file(GLOB MIREL_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${MIREL_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  set(libraries mirel_internals)
  if(DEFINED MIREL_TEST_LIBS_${name})
    set(libraries ${MIREL_TEST_LIBS_${name}})
  endif()
  # gtest_main supplies main() unless the folder defines its own.
  target_link_libraries(test_${name} PRIVATE ${libraries} gmock gtest_main)
  mirel_target_flags(test_${name})
  set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name} COMMAND test_${name} WORKING_DIRECTORY ${workdir})
  # Tests start the engine, whose window refuses a second copy: one at a time.
  # They run in the project's own Wine prefix whatever WINEPREFIX the caller has.
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 RESOURCE_LOCK mainwindow
    ENVIRONMENT "MIREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};MIREL_BUILD_DIR=${CMAKE_BINARY_DIR};MIREL_PROJECT_PREFIX=1")
endforeach()

file(GLOB MIREL_E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
list(REMOVE_ITEM MIREL_E2E_SCRIPTS ${CMAKE_SOURCE_DIR}/tests/e2e/lib.sh)
foreach(script ${MIREL_E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bash ${script} ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 900 RESOURCE_LOCK mainwindow ENVIRONMENT MIREL_PROJECT_PREFIX=1)
endforeach()

# The engine's libraries define only the public operations for a game to link.
add_test(NAME engine_symbols COMMAND bash ${CMAKE_SOURCE_DIR}/tests/symbols/engine_symbols.sh
  ${CMAKE_NM} ${CMAKE_SOURCE_DIR}/include/mirel.h $<TARGET_FILE:mirel> $<TARGET_FILE:mirel_archive>)
