# The reference of the public header, built on demand (cmake --build build
# --target docs) into build/docs/html/. Not part of the default build: Doxygen
# is a documentation tool, not a build tool.
find_program(MIREL_DOXYGEN doxygen)
set(MIREL_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
set(MIREL_DOCS_SOURCES ${CMAKE_SOURCE_DIR}/include/mirel.h ${CMAKE_SOURCE_DIR}/docs/reference_main.md)
string(REPLACE ";" " " MIREL_DOCS_INPUT "${MIREL_DOCS_SOURCES}")
set(MIREL_DOXYFILE ${MIREL_DOCS_DIR}/Doxyfile)
configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${MIREL_DOXYFILE} @ONLY)
if(MIREL_DOXYGEN)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIREL_DOCS_DIR}/html
    COMMAND ${MIREL_DOXYGEN} ${MIREL_DOXYFILE}
    WORKING_DIRECTORY ${MIREL_DOCS_DIR}
    DEPENDS ${MIREL_DOXYFILE} ${MIREL_DOCS_SOURCES}
    COMMENT "Writing the reference into ${MIREL_DOCS_DIR}/html"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "doxygen was not found: tools/setup/setup.sh installs it"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

if(MIREL_TESTS)
  add_test(NAME docs_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target docs)
  add_test(NAME docs_undocumented_fails COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/undocumented_fails.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(docs_build docs_undocumented_fails PROPERTIES TIMEOUT 300)
endif()
