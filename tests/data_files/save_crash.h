// The save program's child mode: one save of B over whatever is there,
// ended at a chosen point of the write (save_files.h), as a crash ends it.
#pragma once

#include <string>
#include <vector>

namespace savecrash {

constexpr const char* kChildFlag = "--save-crash";
constexpr const char* kCompany = "Mirel Tests";
constexpr const char* kGame = "Crash";
constexpr const char* kSaveName = "slot.sav";

// The two saves: A, the old one, and B, long enough to be written in nine
// pieces, so the write passes fifteen points.
std::vector<uint8_t> SaveA();
std::vector<uint8_t> SaveB();

// Child: uses `root` as the save root, writes B and ends at `point`
// (0: never). Exit 0 when the write returned 0, 1 when it failed.
int RunChild(const std::string& root, int point);

}  // namespace savecrash
