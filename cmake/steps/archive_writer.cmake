# The archive writer and its compressor live with mireltool (tools/mireltool).
# The archive tests and the benchmark use them too, so their sources are added
# to those programs; this runs once the whole project is read, when the test
# programs exist.
set(MIREL_ARCHIVE_WRITER_SOURCES
  ${CMAKE_SOURCE_DIR}/tools/mireltool/archive_writer.cpp
  ${CMAKE_SOURCE_DIR}/tools/mireltool/block_compressor.cpp)

function(mirel_add_archive_writer)
  foreach(target test_archive mirelbench)
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${MIREL_ARCHIVE_WRITER_SOURCES})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL mirel_add_archive_writer)
