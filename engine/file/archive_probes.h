// The archive names a folder walk found missing (no such file), remembered so
// that opening files outside any archive does not try the disk for the same
// names again and again.
//
// Names are the walk's upper-case absolute candidates with the extension
// (C:\GAME\DATA.MRA). They are forgotten all at once: on ForgetArchiveProbes,
// on a change of the current directory through the file layer, and when the
// archive extension or key string changes; also when the list is full. All of
// this runs under the file-layer lock.
#pragma once

namespace mirel {

constexpr int ARCHIVE_PROBES_MAX = 16384;

// Whether `candidate` was found missing since the last forgetting.
bool ArchiveProbeKnownMissing(const char* candidate);
void ArchiveProbeRememberMissing(const char* candidate);
void ArchiveProbesForget(void);

}  // namespace mirel
