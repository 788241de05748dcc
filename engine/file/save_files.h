// Save files: the per-user folder <application data>\company\game, whole
// saves swapped in at once, and reading them back with the checks of
// save_format.h. Every path here is UTF-16 and every call a wide one, since a
// user's folder may hold any character.
//
// A save is written to "<name>~" in the same folder, flushed to the disk,
// closed, and then moved over the old save in one step (MoveFileExW with
// replace and write-through), so a save ended at any moment leaves the whole
// old save or the whole new one, and at worst a leftover temporary file,
// which is never read and is removed by the next read or write of that name.
// Writes and reads of the process take turns (one lock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

// The game's company and game names (checked by the caller); Get is false
// until Set has been called (or after Forget).
void SaveSetIdentity(const std::wstring& company, const std::wstring& game);
bool SaveGetIdentity(std::wstring* company, std::wstring* game);
void SaveForgetIdentity(void);

// The folder saves go under: the user's application-data folder, or the one
// set by SaveUseRootFolder. False with a log line when the system gives none.
bool SaveRootFolder(std::wstring* out);
// Another root (tests); "" goes back to the application-data folder.
void SaveUseRootFolder(const std::wstring& root);

// root\company\game, the folders made when `make` is set. False with a log
// line when one cannot be made.
bool SaveFolderPath(const std::wstring& company, const std::wstring& game, bool make, std::wstring* out);

// Writes a save of `bytes` bytes as described above. False with a log line
// (the temporary file removed) when any step fails.
bool SaveWriteAtomic(const std::wstring& folder, const std::wstring& name, const char* shownName, const void* data,
                     uint32_t bytes);

enum class SaveReadOutcome : int { WHOLE, MISSING, DAMAGED, FAILED };

// Reads and checks a save; on WHOLE `data` holds the game's bytes. Every
// outcome but WHOLE writes its own log line (`shownName` names the save).
SaveReadOutcome SaveReadWhole(const std::wstring& folder, const std::wstring& name, const char* shownName,
                              std::vector<uint8_t>* data);

// The same checks without keeping the bytes, and with no log line for a
// missing or damaged save (only for one that cannot be read).
SaveReadOutcome SaveCheckOnly(const std::wstring& folder, const std::wstring& name, const char* shownName);

// The largest save, in the game's bytes.
constexpr uint32_t SAVE_MAX_BYTES = 1u << 26;

// The points a save write passes, counted from 1: before the temporary file
// is made, after it is made, after the header, after each piece of the data
// (64 KiB each), after the flush, after the close, after the swap. A test sets
// the point at which the process ends at once (TerminateProcess with
// SAVE_STOP_EXIT_CODE), as a crash or a power cut would end it; 0 never.
constexpr unsigned SAVE_STOP_EXIT_CODE = 77;
constexpr uint32_t SAVE_WRITE_PIECE_BYTES = 64 * 1024;
void SaveStopAtPoint(int point);

}  // namespace mirel
