// Archive fixtures built by the tests themselves: a sample tree with files of
// every kind that matters (plain and compressible, empty, one byte, long
// runs, far repeats, a 4-byte name, Japanese names), packed with the archive
// writer of mireltool in any version, with or without a key.
#pragma once

#include <string>
#include <vector>

#include "engine/file/archive_reader.h"
#include "tests/file/file_test_support.h"
#include "engine/file/archive_writer.h"

using namespace mirel;

namespace archivetest {

// Builds archive images for the tests and tells what they should hold. File and Dir make writer
// nodes that nest into a tree, and Pack turns a tree and its Options into bytes that PackTo can
// put on disk. SampleFiles walks the same tree, so a test can compare what a reader returns with
// what was packed. A failed pack shows up only as an empty vector.
inline ArchiveWriterNode File(const std::string& name, std::vector<uint8_t> data) {
  ArchiveWriterNode node;
  node.name = name;
  node.attributes = 0x20;
  // Constants rather than the clock, so the node is the same on each run.
  node.creationTime = 0x01D9000000000000ull;
  node.lastWriteTime = 0x01DA000000000000ull;
  node.data = std::move(data);
  return node;
}

inline ArchiveWriterNode Dir(const std::string& name, std::vector<ArchiveWriterNode> children) {
  ArchiveWriterNode node;
  node.name = name;
  node.isDirectory = true;
  node.attributes = 0x10;
  node.children = std::move(children);
  return node;
}

// Taking a by value makes Concat(v, v) work: the range inserted never lies in the vector that is
// growing.
inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline ArchiveWriterNode SampleTree() {
  using filetest::PatternBytes;
  using filetest::TextBytes;
  std::vector<uint8_t> runs(100000, 0x41);
  runs = Concat(runs, PatternBytes(3000, 8));
  std::vector<uint8_t> repeated = PatternBytes(80000, 9);
  repeated = Concat(repeated, repeated);  // repeats 80000 bytes back: three distance bytes
  return Dir("", {
                     File("a.png", PatternBytes(5000, 1)),
                     File("TEXT.txt", TextBytes(200000, 2)),
                     File("four", TextBytes(40, 3)),
                     File("empty.dat", {}),
                     File("ソース.txt", TextBytes(3000, 4)),
                     File("x", {0x7F}),
                     Dir("sub", {File("b.bin", PatternBytes(300001, 5)),
                                 Dir("deep", {File("c.txt", TextBytes(70000, 6)), File("runs.bin", runs)}),
                                 File("far.bin", repeated)}),
                     Dir("empty", {}),
                 });
}

struct SampleFile {
  std::string path;  // '\' between folders
  std::vector<uint8_t> data;
};

// Depth first, in the order of the children. A folder adds only to the prefix, so an empty one
// leaves no trace, and the root's own name is not used: c.txt comes out as sub\deep\c.txt.
inline void Flatten(const ArchiveWriterNode& node, const std::string& prefix, std::vector<SampleFile>* out) {
  for (const ArchiveWriterNode& child : node.children) {
    if (child.isDirectory) {
      Flatten(child, prefix + child.name + "\\", out);
    } else {
      out->push_back({prefix + child.name, child.data});
    }
  }
}

inline std::vector<SampleFile> SampleFiles(const ArchiveWriterNode& root) {
  std::vector<SampleFile> files;
  Flatten(root, "", &files);
  return files;
}

inline ArchiveWriterOptions Options(int version, const std::string& key = "", bool compress = true) {
  ArchiveWriterOptions options;
  options.version = version;
  options.keyString = key;
  options.compress = compress;
  return options;
}

inline std::vector<uint8_t> Pack(const ArchiveWriterNode& root, const ArchiveWriterOptions& options) {
  std::vector<uint8_t> bytes;
  std::string error;
  // The error text is dropped; clearing the bytes keeps a half-written image from passing as a
  // result.
  if (!WriteArchive(root, options, &bytes, &error)) bytes.clear();
  return bytes;
}

inline bool PackTo(const std::string& path, const ArchiveWriterNode& root, const ArchiveWriterOptions& options) {
  std::vector<uint8_t> bytes = Pack(root, options);
  // After a failed pack nothing is written, so an older file at the path stays.
  return !bytes.empty() && filetest::WriteBytes(path, bytes);
}

}  // namespace archivetest
