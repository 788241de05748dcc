// Every setting of the engine in one record, one sub-record per subsystem,
// reached through Config(). A setting is a value the game (or a test, or the
// benchmark) chooses, usually before StartEngine, and the engine reads; the
// engine's running state lives with each subsystem, not here.
//
// Each field's comment gives its default, which is what the record holds
// when the program starts. The public setters (SetWindowedMode,
// SetScreenSize, SetWindowTitle, SetArchiveKey, SetAsyncLoading, ...) write
// into this record; the subsystems read it when they start or when the
// setting is used. Fill a record by field name, e.g.
//   Config().input = InputConfig{.noPadEffects = true};
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel {

// ---- Sizes of the text fields ----
constexpr int CONFIG_WINDOW_TITLE_BYTES = 64;  // the public limit is MAX_WINDOW_TITLE_BYTES (63) plus the terminator
constexpr int CONFIG_LOG_DIRECTORY_BYTES = 260;
constexpr int CONFIG_LOG_FILE_NAME_BYTES = 256;
constexpr int CONFIG_ARCHIVE_EXTENSION_BYTES = 16;
constexpr int CONFIG_ARCHIVE_KEY_BYTES = 256;
constexpr int CONFIG_FONT_FACE_BYTES = 256;

// Horizontal and vertical factors of the window's client size over the main
// screen's size (windowed use).
struct SizeRatio {
  double x = 1.0;
  double y = 1.0;
};

// The screen the program draws on and how it is shown. While the engine runs
// these hold the mode in force (a mode change that falls back stores what it
// fell back to).
struct ScreenSettings {
  int screenWidth = 640;      // 640: pixels across (SetScreenSize, 1 .. MAX_SCREEN_SIZE; a stored 0 reads as 640)
  int screenHeight = 480;     // 480: pixels down (a stored 0 reads as 480)
  int colorBits = 16;         // 16: 8, 16 or 32 (SetColorDepth; a stored 0 reads as 16)
  int refreshRate = 0;        // 0: the display's own rate
  bool emulate320 = false;    // false; true: a 320 × 240 screen shown through a 640 × 480 main screen
  SizeRatio windowSizeRatio;  // 1 × 1: client size = main screen size × ratio in windowed use
};

// Start-up, the main window and the screen.
struct CoreConfig {
  bool windowed = false;                             // false: full screen; SetWindowedMode(1) for a window (kept
                                                     // across start-ups; a full screen that fails falls back to true)
  ScreenSettings screen;                             // see ScreenSettings
  char windowTitle[CONFIG_WINDOW_TITLE_BYTES] = "";  // "": the engine's own caption, "Mirel" (SetWindowTitle)
  // L"": the same title as the window shows it (UTF-16); a UTF-8 title may
  // hold characters that windowTitle, engine text, shows as '?'
  wchar_t windowTitleWide[CONFIG_WINDOW_TITLE_BYTES] = L"";
  int textEncoding = 0;  // 0 (TEXT_CP932): of the texts the game passes (SetTextEncoding)
};

// The log file (log.h).
struct LogConfig {
  char directory[CONFIG_LOG_DIRECTORY_BYTES] = "";        // "": start-up fills in the current directory
  char fileName[CONFIG_LOG_FILE_NAME_BYTES] = "Log.txt";  // "Log.txt"
};

// The tracking allocator's reports (memory.h).
struct MemoryConfig {
  int watchSize = 0;       // 0: blocks of this user size are logged; < 0 logs every block
  bool logAll = false;     // false: log every allocation, reallocation and release
  bool logTotals = false;  // false: log the running totals after every operation
  bool checkAll = false;   // false: check every live block's guards on every operation
};

// The file layer, archives and asynchronous loading (engine/file).
struct FileConfig {
  bool useArchives = true;  // true: archives stand for folders (next file-layer start)
  bool diskFirst = false;   // false: the archive first, the disk only without one
  char archiveExtension[CONFIG_ARCHIVE_EXTENSION_BYTES] = "MRA";  // "MRA": of archive files, without the dot
  char archiveKey[CONFIG_ARCHIVE_KEY_BYTES] = "";                 // "": no key, the fixed fill (SetArchiveKey)
  bool asyncLoading = false;         // false: loads run at once (SetAsyncLoading(1) queues them)
  size_t asyncWorkerStackBytes = 0;  // 0: the system's default stack for each loading thread
  bool hotReload = false;            // false: files changed on disk are not loaded again (SetHotReload)
  int hotReloadSettleMs = 150;       // 150: a changed file is loaded once unchanged this long
};

// Which glyph call renders characters (tests force one or the other).
enum GlyphCallMode : int { GLYPH_CALL_AUTO = 0, GLYPH_CALL_NARROW = 1, GLYPH_CALL_WIDE = 2 };

// The parameters the default font is made with.
struct DefaultFontParams {
  char face[CONFIG_FONT_FACE_BYTES] = "";  // "": FONT_DEFAULT_FACE
  int fontType = 0;                        // 0: FONT_TYPE_PLAIN
  int size = 16;                           // 16: FONT_DEFAULT_SIZE
  int thickness = 6;                       // 6: FONT_DEFAULT_THICKNESS
  int charSet = -1;                        // -1: the engine's code-page scheme
  int edgeSize = 1;                        // 1: FONT_DEFAULT_EDGE_SIZE
  int italic = 0;                          // 0: upright
};

// Each font's glyph cache, read when the font is made.
struct GlyphCacheConfig {
  int noTexture = 0;   // 0; 1: glyphs always kept in the memory strip, never in a texture
  int use16Bit = 0;    // 0; 1: anti-aliased glyph textures in 16 bits
  int glyphCount = 0;  // 0: glyphs per cache from the cell size
};

// Fonts (engine/font).
struct FontConfig {
  GlyphCacheConfig glyphCache;                // see GlyphCacheConfig
  GlyphCallMode glyphCall = GLYPH_CALL_AUTO;  // AUTO: the wide call only where the code page needs it
  DefaultFontParams defaultFont;              // see DefaultFontParams (SetDefaultFontParams)
  int rubyMarkup = 0;                         // 0: texts drawn as written; 1: every text call reads ruby markup
                                              // (SetRubyMarkup)
};

// Keyboard, mouse and pads (engine/input), read by StartInput. Off means:
// DirectInput is used when it can be had, but on Windows Vista and later the
// keyboard and the mouse buttons are read through Win32.
struct InputConfig {
  bool withoutDirectInput = false;         // false: read input without DirectInput when true (set for good
                                           // when DirectInput cannot be had)
  bool directInputOnNewerWindows = false;  // false: DirectInput keyboard and mouse on Vista and later too when true
  bool noPadEffects = false;               // false: create no vibration effects when true
};

// Image decoding and conversion (engine/image).
struct ImageConfig {
  bool bmpZeroAlphaAsXrgb =
      false;  // false: 32-bit BMP files stay ARGB8; true: those whose fourth bytes are all 0 come out XRGB8
  bool convertFastLoops = true;  // true: general-path conversions take the fast loops; false: the per-pixel loop
                                 // (tests and the benchmark compare the two)
};

// How new pictures are made (engine/graphics).
struct PictureConfig {
  uint32_t transparentColor = 0x000000;  // 0x000000: the colour key of pictures loaded next (SetTransparentColor)
  int colorDepth = 0;                    // 0: automatic; else 16 or 32 bits for picture textures
  int alphaTest = 1;                     // 1: colour-keyed pictures get alpha bits
  int managedPool = 1;                   // 1: the managed pool (ignored with a 9Ex device)
};

// The graphics device and pictures (engine/graphics).
struct GraphicsConfig {
  bool preserveFpu = true;          // true: the device keeps the program's FPU mode
  bool noUse9Ex = false;            // false; set for good when a 9Ex device cannot be made
  bool noVerticalSyncWait = false;  // false; SetWaitVerticalSync(0) sets it
  int backgroundRed = 0;            // 0, 0, 0: the colour a cleared screen shows
  int backgroundGreen = 0;
  int backgroundBlue = 0;
  PictureConfig pictures;
};

// How a sound file is read and decoded (engine/sound). The engine itself only
// ever uses the defaults.
struct SoundLoadConfig {
  int is3D = 0;        // 0: plain sounds (3D sounds are never made)
  int dataType = 0;    // 0: the whole file is decoded first
  int skipFlags = 0;   // 0: no decoder passed over (SOUND_SKIP_* bits of the decoder chain)
  int oggWidth = 2;    // 2: Ogg Vorbis decoded to 16-bit samples (1: 8-bit)
  int oggVariant = 0;  // 0: the one Ogg Vorbis decoder variant
};

// Sound output and loading (engine/sound). Every load copies `load` as it
// stands then.
struct SoundConfig {
  int outputDisabled = 0;  // 0: the output starts (1: no output; every sound call returns -1)
  int useXAudio2 = 1;      // 1: XAudio2 first, DirectSound when it cannot start (0: DirectSound only)
  SoundLoadConfig load;
};

struct EngineConfig {
  CoreConfig core;
  LogConfig log;
  MemoryConfig memory;
  FileConfig file;
  FontConfig font;
  InputConfig input;
  ImageConfig image;
  GraphicsConfig graphics;
  SoundConfig sound;
};

// The engine's settings; never null, valid before start-up and after shut-down.
EngineConfig& Config();

}  // namespace mirel
