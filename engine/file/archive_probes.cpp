#include "engine/file/archive_probes.h"

#include <string>
#include <unordered_set>

namespace mirel {

namespace {

// Heap-built on first use, so that nothing runs before main or after exit.
std::unordered_set<std::string>& MissingNames() {
  static auto* names = new std::unordered_set<std::string>();
  return *names;
}

}  // namespace

bool ArchiveProbeKnownMissing(const char* candidate) {
  const std::unordered_set<std::string>& names = MissingNames();
  return !names.empty() && names.count(candidate) != 0;
}

void ArchiveProbeRememberMissing(const char* candidate) {
  std::unordered_set<std::string>& names = MissingNames();
  // A game walking ever new folders starts over rather than growing without end.
  if (names.size() >= static_cast<size_t>(ARCHIVE_PROBES_MAX)) names.clear();
  names.insert(candidate);
}

void ArchiveProbesForget(void) {
  MissingNames().clear();
}

}  // namespace mirel
