# Settings the engine's Windows build and the build-time tools (tools/build-time,
# built for the build machine) share, so both compile the archive library alike.

# Narrow texts of the engine are Shift-JIS (code page 932); sources are UTF-8.
set(MIREL_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
set(MIREL_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-cast-function-type)

# The MRA archive format, its block compression and the archive writer, from the
# source root: pure byte work with no Windows device behind it, so that the
# build-time packers, whose output the engine and the examples use, can link it
# without the engine.
set(MIREL_ARCHIVE_SOURCES
  engine/file/archive_format.cpp
  engine/file/archive_writer.cpp
  engine/file/block_compressor.cpp
  engine/file/block_decompress.cpp
  engine/file/path_text.cpp)
