/// @file
/// Mirel: the operations a game calls, grouped by subsystem.
/// Every operation returns 0 on success and -1 on failure unless said otherwise;
/// those that create an object return its handle or -1. Handles of the wrong
/// kind, stale handles and -1 are refused with -1.
///
/// A game includes "mirel.h" and links Mirel::mirel. It offers the engine core
/// (start-up, window, message pump, clocks, random numbers, log, settings),
/// graphics (draw targets, pictures, shapes, blending, screenshots), fonts and
/// text, input (keyboard, mouse, game pads) and sound.
#pragma once

#include <cstdint>

/// @defgroup engine_core_start Engine core: start-up, window and pump, modes, time, random numbers
/// @{

/// Brings the engine up (window, input, sound, graphics, fonts), writing
/// Log.txt; 0, or -1 after undoing what was set up. A second call returns 0.
/// A machine without a sound device starts too, its sound silent (see Sound).
int StartEngine(void);
/// Deletes every handle and takes the engine down; 0 (also when not started).
int ShutdownEngine(void);
int PumpMessages(void);  ///< 0 while the program may go on, -1 when it must end
/// 1 windowed, 0 full screen (any other value counts as 1). Before StartEngine
/// the choice is only stored. While running, full screen needs a display mode
/// of the screen size (640 × 480 for a 320 × 240 screen, which is shown
/// enlarged): without one, or when the display refuses it, -1 with a log line
/// and the program stays windowed, drawing as before.
int SetWindowedMode(int windowed);
int WaitMilliseconds(int milliseconds);  ///< keeps the window responsive
/// A random number from 0 to `maximum` inclusive, uniform, for every maximum
/// >= 0 (INT_MAX included); 0 for maximum -1, and -1 for any maximum below -1.
int RandomInt(int maximum);

/// @}

/// @defgroup core_modes_window Core: modes, window title, clocks, random seed, log, loading settings
/// Settings that may be changed before StartEngine (they are stored and used at
/// start-up): windowed mode, screen size, colour depth, window title, random
/// seed, asynchronous loading and the archive key. Their getters answer before
/// start-up too, with the stored values.
/// @{

/// 1 windowed, 0 full screen.
int GetWindowedMode(void);
/// The largest side of the screen SetScreenSize accepts, in pixels.
constexpr int MAX_SCREEN_SIZE = 8192;
/// The size the program draws on, in pixels: each side 1 .. MAX_SCREEN_SIZE
/// (default 640 × 480). Other sides: -1 with a log line, before and after
/// start-up, and the size stays as it was. After start-up the screen is made
/// again at the new size; when the device cannot make it, -1 with a log line
/// and the previous screen is made again (GetScreenSize reports the previous size).
int SetScreenSize(int width, int height);
int GetScreenSize(int* width, int* height);  ///< either pointer may be null
/// Colour depth in bits: 8, 16 or 32 (default 16); other values are refused.
int SetColorDepth(int bits);
int GetColorDepth(void);  ///< the depth in bits
/// The window's caption, narrow text (code page 932) of at most
/// MAX_WINDOW_TITLE_BYTES bytes ("" gives back the engine's own caption);
/// longer texts, texts that are not valid in the code page and null are refused.
constexpr int MAX_WINDOW_TITLE_BYTES = 63;
int SetWindowTitle(const char* title);  ///< @copydoc MAX_WINDOW_TITLE_BYTES
/// The engine clock: milliseconds (0 .. 0x7FFFFFFF, wrapping) and microseconds
/// from an arbitrary origin; -1 before start-up.
int GetTimeMilliseconds(void);
int64_t GetTimeMicroseconds(void);  ///< @copydoc GetTimeMilliseconds
/// Seeds the generator of RandomInt; the same seed gives the same numbers.
/// Set before StartEngine, the seed is kept and the start-up seeds with it
/// (instead of the clock), so every run gives the same sequence from the
/// start on; it serves that one start-up. Returns 0.
int SetRandomSeed(unsigned int seed);
/// Writes `text` as one line into Log.txt (a line feed is added; very long
/// texts are cut). -1 for null or before start-up.
int WriteLogLine(const char* text);
/// Why the last failing operation on the calling thread failed: english 0
/// gives the line the engine wrote to Log.txt (code page 932, without its time
/// stamp, indentation or line feed), any other value the same in English (the
/// values in it, such as paths, as they were given). Never null: "" while this
/// thread has had no failure; a later success does not clear it. A handle that
/// is not (or no longer) one of its kind gives "invalid handle" ("無効なハンドル
/// です"), without a log line. Failures of asynchronous loads happen on a
/// loading thread and are not seen here. The text stays valid until the next
/// failure on the same thread. May be called before StartEngine. Calls
/// refused because the engine is not running (before StartEngine, after
/// ShutdownEngine) need not change it.
const char* GetLastErrorText(int english = 0);
/// 1: loading operations queue their work and return the handle at once; 0 off (default).
int SetAsyncLoading(int on);
/// Loads queued and not yet finished; -1 before start-up.
int GetPendingAsyncCount(void);
/// The key of the archives files are read from; null or "" for none. Keys
/// longer than MAX_ARCHIVE_KEY_BYTES bytes are refused.
constexpr int MAX_ARCHIVE_KEY_BYTES = 255;
int SetArchiveKey(const char* key);  ///< @copydoc MAX_ARCHIVE_KEY_BYTES
/// File opens remember which archive names were missing and which archives they
/// found; this forgets it, so archives created, replaced or removed since are
/// seen (a change of current directory does the same). May be called before StartEngine.
int ForgetArchiveProbes(void);

/// @}

/// @defgroup text_encoding Text encoding of the game's texts
/// @{

/// Encodings of SetTextEncoding: code page 932 (Shift-JIS, the default) or UTF-8.
constexpr int TEXT_CP932 = 0;
constexpr int TEXT_UTF8 = 1;  ///< @copydoc TEXT_CP932
/// Chooses how every text the game passes (texts drawn and measured, paths,
/// the window title, font faces, log lines, the archive key) and every text
/// the engine hands back (GetLastErrorText, folders) is encoded. Set it once
/// before StartEngine; later changes apply to later calls. In UTF-8, malformed
/// bytes are drawn as U+FFFD, and characters above U+FFFF are drawn when the
/// font has them. Log.txt stays in code page 932: a UTF-8 log line is
/// converted, a character it cannot hold written as '?'. 0, or -1 for any
/// other value (nothing changes). May be called before StartEngine.
int SetTextEncoding(int encoding);
/// TEXT_CP932 or TEXT_UTF8, as set (before StartEngine too).
int GetTextEncoding(void);

/// @}

/// @defgroup graphics_draw_target Graphics: draw target, clear, present, colours
/// @{

/// Draw targets of SelectDrawTarget: the back buffer (shown by PresentFrame)
/// or the front buffer (drawn straight onto the window).
constexpr int DRAW_TARGET_BACK = -2;
constexpr int DRAW_TARGET_FRONT = -4;  ///< @copydoc DRAW_TARGET_BACK
/// Where drawing goes: DRAW_TARGET_BACK, DRAW_TARGET_FRONT or a picture made by
/// MakeDrawableImage; the drawing area becomes the whole target. -1 for any other
/// value (-1, -3, -5, 0, a picture that is not drawable, ...) and before StartEngine.
int SelectDrawTarget(int target);
/// Fills the draw target with the background colour (black); a drawable picture
/// with alpha becomes fully transparent. -1 before StartEngine and after ShutdownEngine.
int ClearDrawTarget(void);
/// Shows the back buffer and paces the frame to the display's refresh.
int PresentFrame(void);
/// A colour value (r, g, b 0..255) in the screen's pixel format, for shapes and texts.
unsigned int MakeColor(int r, int g, int b);

/// @}

/// @defgroup graphics_image_handles Graphics: image handles and drawing
/// @{

/// The colour that pictures loaded afterwards treat as transparent: r, g, b 0..255
/// (only the low 8 bits of each are used). The default is black (0, 0, 0).
/// Returns 0 (with an 8-bit screen it changes nothing).
///
/// The colour applies to pictures without alpha of their own (BMP, JPEG, PNG
/// without alpha, 24-bit TGA, DDS without an alpha mask): drawn with transparent
/// 1, their pixels of exactly this colour are left out; with transparent 0 they
/// are drawn too.
///
/// Pictures whose pixels carry alpha (PNG with an alpha channel or a tRNS
/// chunk, 32-bit BMP, TGA and DDS with an alpha channel, DXT2..DXT5 and
/// punch-through DXT1, or any picture with an alpha companion file
/// "name_a.ext" whose red gives the alpha) are drawn with that alpha
/// instead, whatever `transparent` says: alpha 0 leaves the pixel out,
/// partial alpha blends the pixel with what is below, and pixels of the
/// transparent colour are drawn like any other. A 32-bit file whose alpha is
/// 0 in every pixel counts as without alpha. Blend modes and SetDrawBrightness
/// apply on top: BLEND_NONE blends by the picture's alpha, BLEND_ALPHA and
/// BLEND_ADD by alpha × param / 255, BLEND_SUBTRACT takes away colour × alpha
/// × param / 255, and BLEND_MULTIPLY multiplies the screen by the picture's
/// colour where alpha × param / 255 is 1, by white (no change) where it is 0,
/// and in between in proportion. A grey PNG with an alpha channel is drawn
/// without its alpha.
int SetTransparentColor(int r, int g, int b);
/// Paths: the picture loaders and SaveScreenshot refuse, with -1 and a log line,
/// a path whose full form (joined with the current folder) is longer than the
/// system's limit of 259 bytes; it is never cut short.
/// Loads a picture (BMP, JPEG, PNG, TGA, DDS) through the file layer; its handle or -1
/// (null path, a full path longer than 259 bytes, a file that cannot be
/// read or decoded, logged). With asynchronous loading the handle comes at once and
/// a load that fails later deletes it.
int LoadImageHandle(const char* path, int notTexture = 0);
/// Cuts a picture into `count` cells of cellWidth × cellHeight, `columns` per row
/// and `rows` rows, left to right, top to bottom, writing their handles to
/// `handles` (count entries); 0 or -1. Refused with -1 and a log line, every one of
/// the first `count` entries of `handles` set to -1 and no handle made: null
/// `handles`, count, columns, rows or a cell side < 1, count > columns × rows,
/// cells that do not fit the picture (columns × cellWidth > its width or rows ×
/// cellHeight > its height), a full path longer than 259 bytes, and a file
/// that cannot be loaded. With asynchronous loading the handles come at once and
/// a cut that fails once the picture is read deletes them.
int LoadImageDivided(const char* path, int count, int columns, int rows, int cellWidth, int cellHeight, int* handles,
                     int notTexture = 0);
/// Draws a picture with its top left at (x, y); transparent 1 leaves out the
/// transparent colour; a picture with alpha of its own is drawn with its alpha either
/// way (see SetTransparentColor).
int DrawImage(int x, int y, int handle, int transparent);
/// Draws a picture centred on (x, y), scaled and rotated by `angle` radians;
/// turn 1 mirrors it left to right.
int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent, int turn);
/// A line from (x1, y1) to (x2, y2), `thickness` pixels wide.
int DrawLineShape(int x1, int y1, int x2, int y2, unsigned int color, int thickness = 1);
/// A circle of radius r (0 .. INT_MAX pixels; 0 is one pixel) around (x, y);
/// fill 0 draws its outline only. The work follows the part inside the drawing
/// area, not the radius. r < 0: -1.
int DrawCircleShape(int x, int y, int r, unsigned int color, int fill = 1);

/// @}

/// @defgroup graphics_pictures_shapes Graphics: pictures, shapes, draw state and screenshots
/// Coordinates are screen pixels; a rectangle's right and bottom are exclusive.
/// @{

/// Frees an image handle (its texture goes with the last handle that shows it).
int DeleteImageHandle(int handle);
/// The picture's size in pixels into *width and *height (either may be null).
int GetImageSize(int handle, int* width, int* height);
/// Draws the width × height part at (srcX, srcY) of the picture with its top-left
/// corner at (x, y); a part reaching outside the picture is refused. turn 1 mirrors it.
int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height, int handle, int transparent, int turn = 0);
/// Draws the whole picture stretched over left..right × top..bottom; right < left or
/// bottom < top mirrors it; an empty rectangle draws nothing and returns 0.
int DrawImageStretched(int left, int top, int right, int bottom, int handle, int transparent);
/// A box covering left..right-1 × top..bottom-1: filled, or (fill 0) its one-pixel
/// outline. left >= right or top >= bottom covers nothing: nothing is drawn, 0.
int DrawBoxShape(int left, int top, int right, int bottom, unsigned int color, int fill = 1);
/// One pixel in a MakeColor colour (blend mode and brightness apply).
int DrawPixel(int x, int y, unsigned int color);

/// @name Blend modes
/// @{

/// Blend modes of SetBlendMode; param (clamped to 0..255) is the strength, 255 full.
/// BLEND_ADD adds to the screen, BLEND_SUBTRACT takes away from it, BLEND_MULTIPLY
/// multiplies the screen by the drawn colour.
constexpr int BLEND_NONE = 0, BLEND_ALPHA = 1, BLEND_ADD = 2, BLEND_SUBTRACT = 3, BLEND_MULTIPLY = 4;
/// @}

/// How later drawing mixes with the screen; -1 for a mode that is not one of the above.
int SetBlendMode(int mode, int param);
/// Multiplies the colour of later drawing by r, g, b / 255 (each clamped to 0..255).
int SetDrawBrightness(int r, int g, int b);
/// Limits later drawing to left..right-1 × top..bottom-1, clamped to the draw
/// target; 0. An empty area (left >= right or top >= bottom, corners are never
/// swapped) draws nothing until another is set.
int SetDrawArea(int left, int top, int right, int bottom);
/// Lets later drawing cover the whole screen again.
int ResetDrawArea(void);
/// @name Sampling
/// @{

/// Sampling of stretched and turned pictures.
constexpr int FILTER_NEAREST = 0, FILTER_BILINEAR = 1;
int SetDrawFilter(int filter);
/// @}

/// 0: PresentFrame does not wait for the display's vertical blank; any other value: it
/// waits (the default).
/// May be called before StartEngine.
int SetWaitVerticalSync(int on);
/// Writes what has been drawn so far to a file: BMP when the name ends in .bmp, PNG for
/// .png (24-bit colour, the screen's size); -1 for another ending, a full path longer
/// than 259 bytes (logged) or a file that cannot be written (logged).
int SaveScreenshot(const char* path);

/// @}

/// @defgroup graphics_drawable Graphics: off-screen (drawable) pictures
/// @{

/// A picture that can be drawn into: select it with SelectDrawTarget, draw, select
/// DRAW_TARGET_BACK again, then draw it like any picture (not into itself: -1).
/// width and height 1 up to the device's largest texture; withAlpha 1 keeps an
/// alpha channel, drawn like a picture's own alpha (see SetTransparentColor). Starts
/// transparent black. Returns its handle, or -1.
int MakeDrawableImage(int width, int height, int withAlpha);
/// A new graphics device (a screen-mode change, a lost device) empties every
/// drawable picture (transparent black, also the one selected as the draw
/// target); `handler` is then called, so the game can draw them again.
/// null removes it. Returns 0.
int SetDrawableImageResetHandler(void (*handler)(void));

/// @}

/// @defgroup fonts_and_text Fonts and text
/// @{

/// Font types: bit 0 edge, bit 1 anti-aliasing; the 4X4 and 8X8 kinds are
/// anti-aliased by counting the bits of a 4× or 8× enlarged glyph (smoother).
enum : int {
  FONT_TYPE_PLAIN = 0,
  FONT_TYPE_EDGE = 1,
  FONT_TYPE_ANTIALIAS = 2,
  FONT_TYPE_ANTIALIAS_EDGE = 3,
  FONT_TYPE_ANTIALIAS_4X4 = 18,
  FONT_TYPE_ANTIALIAS_4X4_EDGE = 19,
  FONT_TYPE_ANTIALIAS_8X8 = 34,
  FONT_TYPE_ANTIALIAS_8X8_EDGE = 35,
};
/// CreateFontHandle takes FONT_DEFAULT (-1) for any argument to use its default:
/// size 16, thickness 6, font type normal, the engine's character set, edge 1.
constexpr int FONT_DEFAULT = -1;
/// The largest font size CreateFontHandle accepts, in pixels: the largest at
/// which the Japanese gothic face, with every font type and the widest edge,
/// still finds room for its glyph cache (an 8192 × 8192 texture) and draws.
/// Faces with much wider characters may need a smaller size; their cache
/// failing is refused as any creation failure, -1 and a log line.
constexpr int MAX_FONT_SIZE = 1360;
/// A font from a system face, or a family of a file loaded with LoadFontFile
/// (the face in the game's text encoding; refused with -1 and a log line
/// when code page 932 cannot hold it), at `size` pixels
/// (FONT_DEFAULT or 1 .. MAX_FONT_SIZE); handle -1 makes a new handle. Its
/// handle, or -1: other sizes are refused with a log line (and a live
/// `handle` given is then kept).
int CreateFontHandle(const char* face, int size, int thickness, int fontType, int charSet, int edgeSize, int italic,
                     int handle);
/// Draws text (in the game's text encoding, SetTextEncoding) with its top
/// left at (x, y); edgeColor colours the edge of edged font types; vertical
/// 1 writes top to bottom. Each '\n' starts a new line one GetFontLineHeight
/// lower (vertical text: the next column that far to the left); Latin text
/// is kerned with the font's kerning pairs. 0; -1 for a bad font
/// handle (also with empty or null text; a log line) or null text. Empty
/// text with a good handle draws nothing and returns 0.
int DrawTextWithFont(int x, int y, const char* text, unsigned int color, int fontHandle, unsigned int edgeColor = 0,
                     int vertical = 0);
/// DrawTextWithFont of a printf-style text (cut at 2047 bytes). A field
/// width or precision above 2047, written in the format or passed through
/// `*`, and a null format are refused: -1 and a log line, nothing drawn.
int DrawFormattedTextWithFont(int x, int y, unsigned int color, int fontHandle, const char* format, ...);

/// @}

/// @defgroup fonts_deletion_measuring Fonts and text: deletion and measuring
/// @{

/// Frees a font handle.
int DeleteFontHandle(int handle);
/// The width in pixels that DrawTextWithFont would give the text (its
/// longest line; 0 for an empty text); -1 for a bad font handle (also with empty or null text),
/// null text or before start-up.
int GetTextWidth(const char* text, int fontHandle);
/// GetTextWidth of a printf-style text (cut at 2047 bytes, as
/// DrawFormattedTextWithFont); its formats are refused as there, -1 and a log line.
int GetFormattedTextWidth(int fontHandle, const char* format, ...);

/// @}

/// @defgroup fonts_files_measures Fonts and text: font files and measures
/// @{

/// Loads a TrueType or OpenType font file (.ttf, .otf, or a collection .ttc)
/// for this process only: it is read through the engine's files, so also
/// from inside an archive (with the archive key) as pictures are. Its
/// families are then found by CreateFontHandle by name, with every font
/// type (name them in the engine's code page: a family holding characters
/// code page 932 cannot is not reachable). Returns a font-file handle, or
/// -1 and a log line for a path that cannot be read, data that is not a
/// font, or the system refusing it (also for a null path or before
/// StartEngine, without a log line). At most 64 at once.
int LoadFontFile(const char* path);
/// Gives up a font-file handle. The file stays loaded while font handles
/// made from its families live, and goes when the last of them is deleted;
/// the engine's end unloads every file. 0, or -1 and a log line for a bad handle.
int DeleteFontFile(int handle);
/// Writes the family name number `index` (0, 1, ...: one per face of a
/// collection, repeated names once) of a loaded font file into out, in the
/// game's text encoding and 0-terminated, and returns its length in bytes
/// (without the terminator). -1 for an index past the last family, a null
/// `out` or outBytes too small for the whole name (nothing written); -1
/// and a log line for a bad handle.
int GetFontFileFamilyName(int handle, int index, char* out, int outBytes);
/// The width and height in pixels DrawTextWithFont gives the text: the
/// longest line's width and the lines' height (each '\n' starts a line one
/// GetFontLineHeight lower; 0 × 0 for an empty text). width and height may
/// be null. 0; -1 for a bad font handle, null text or before start-up
/// (nothing written).
int GetTextSize(const char* text, int fontHandle, int* width, int* height);
/// The distance in pixels from one line of text to the next (and from one
/// column of vertical text to the next) with the font: its glyph cell's
/// height, edge included. -1 for a bad font handle or before start-up.
int GetFontLineHeight(int fontHandle);

/// @}

/// @defgroup data_files_saves Data files and saves
/// The game's own data read as pictures and sounds are read: from a folder,
/// or from the archive that stands for it (FOLDER.MRA beside FOLDER, read with
/// the key of SetArchiveKey); and saves kept per user, written whole or not
/// at all. Paths and names are texts of the game's encoding (SetTextEncoding)
/// and must be writable in code page 932: others are refused with -1 and a
/// log line. Reading needs the engine started (before StartEngine every
/// reading operation gives -1 or null and a log line); the save operations and
/// FreeDataFile work before StartEngine too, so a game may read its settings
/// before it starts the engine.
/// @{

/// @name Seek origins
/// @{

/// Origins of SeekDataFile: the start of the file, the current position, its end.
constexpr int SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2;
/// @}

/// Opens a data file for reading; its handle, or -1 with a log line (missing
/// here and in the archive, null path, path not writable in code page 932 or
/// longer than the system allows, before StartEngine). The position starts
/// at 0. Files of 2 GiB or more are refused. ShutdownEngine closes the
/// handles still open.
int OpenDataFile(const char* path);
/// Reads up to `bytes` bytes (0 .. INT_MAX) at the position into `buffer`
/// and moves the position past them: the bytes read, 0 at the end of the
/// file (or when `bytes` is 0), -1 for a bad handle, null buffer or negative
/// count (with a log line, but a bad handle only sets GetLastErrorText's
/// "invalid handle").
int ReadDataFile(int handle, void* buffer, int bytes);
/// Moves the position to `offset` bytes from `origin` (SEEK_FROM_START,
/// SEEK_FROM_CURRENT or SEEK_FROM_END); 0, or -1 with a log line and the
/// position unchanged when the target lies before 0 or past the end of the
/// file, or the origin is none of the three. The end itself is allowed.
int SeekDataFile(int handle, int64_t offset, int origin);
/// The position in bytes from the start of the file; -1 for a bad handle.
int64_t TellDataFile(int handle);
/// The size of the file in bytes; -1 for a bad handle.
int64_t GetDataFileSize(int handle);
/// Closes a data file; its handle is invalid afterwards. 0, or -1 for a bad handle.
int CloseDataFile(int handle);
/// Reads a whole data file into memory the engine allocates: its bytes and
/// one 0 byte after them, so a text file can be used as a string. `size`
/// (may be null) receives the bytes without the 0 byte, or -1 on failure.
/// Null with a log line on failure (as OpenDataFile, or out of memory).
/// Free it with FreeDataFile; ShutdownEngine frees what is left.
void* LoadDataFile(const char* path, int64_t* size = nullptr);
/// Frees memory given by LoadDataFile or LoadSaveFile; 0, or -1 with a log
/// line for null, any other pointer, or memory already freed (also memory
/// that ShutdownEngine has freed).
int FreeDataFile(void* data);
/// Calls `visit` once per entry of a folder ("" the current folder), inside
/// the archive that stands for it when there is one: the entry's name (game
/// encoding, without the folder), 1 for a folder or 0 for a file, and
/// `context`. "." and ".." are left out; the order is the folder's own.
/// Stops after the entry for which `visit` returns non-zero. `visit` may be
/// null (only counting). Returns the entries visited, or -1 with a log line
/// when the folder is missing, the path is refused or before StartEngine.
int ListDataFolder(const char* folder, int (*visit)(const char* name, int isFolder, void* context), void* context);

/// The longest company, game or save name, in bytes of the game's encoding.
constexpr int MAX_SAVE_NAME_BYTES = 64;
/// Names the game for its save folder, the user's application-data folder
/// followed by `\company\game` (on Windows usually
/// `C:\Users\NAME\AppData\Roaming\company\game`).
/// Each name: 1 .. MAX_SAVE_NAME_BYTES bytes, writable in code page 932, no
/// \ / : * ? " < > | or control characters, no "..", not ending with '.' or
/// ' ', not a device name (CON, NUL, COM1, ...). 0, or -1 with a log line
/// (the identity stays as it was). May be called before StartEngine.
int SetGameIdentity(const char* company, const char* game);
/// A buffer of this many bytes always holds the save folder.
constexpr int MAX_SAVE_FOLDER_BYTES = 1024;
/// Writes the save folder (made when missing) into `out`, in the game's
/// encoding, with its terminator; 0, or -1 with a log line before
/// SetGameIdentity, when the folder cannot be made, when it does not fit
/// `outBytes` bytes, or (game encoding code page 932) when the folder holds
/// characters code page 932 lacks; saves work there all the same.
int GetSaveFolder(char* out, int outBytes);
/// The largest save, in bytes.
constexpr int MAX_SAVE_FILE_BYTES = 1 << 26;
/// Saves `bytes` bytes (0 .. MAX_SAVE_FILE_BYTES) under `name` in the save
/// folder (made when missing), replacing the save of that name as a whole:
/// the bytes go to a temporary file beside it ("name~"), which is flushed to
/// the disk and then takes the old save's place in one step. If the program
/// or the machine stops at any moment, the save is the whole old one or the
/// whole new one. A name follows the rules of SetGameIdentity and may not end
/// with '~'. 0, or -1 with a log line (bad name, null data with bytes > 0,
/// size out of range, before SetGameIdentity, the disk refused: the old save
/// is kept).
int WriteSaveFile(const char* name, const void* data, int bytes);
/// Reads the save `name` back: memory holding its bytes and one 0 byte after
/// them (free it with FreeDataFile), `bytes` (may be null) receiving their
/// count. Null when it cannot, and then `bytes` receives -1, the log says
/// why and GetLastErrorText says which: the save is missing ("セーブファイル
/// NAME がありません", save file NAME not found), damaged (not a save, length
/// or checksum wrong: "セーブファイル NAME は壊れています（...）", save file
/// NAME is damaged (...)), could not be read, or the name is refused. A
/// temporary file left by a save that was cut short is removed, never read.
void* LoadSaveFile(const char* name, int* bytes = nullptr);
/// @name Save states
/// @{

/// What GetSaveFileStatus finds: a whole save, none, or a damaged one.
constexpr int SAVE_STATUS_GOOD = 0, SAVE_STATUS_MISSING = 1, SAVE_STATUS_DAMAGED = 2;
/// @}

/// Whether the save `name` is there and whole, without reading it for the
/// game and without a log line for missing or damaged saves; -1 with a log
/// line for a refused name, before SetGameIdentity, or when it cannot be read.
int GetSaveFileStatus(const char* name);

/// @}

/// @defgroup input Input
/// @{

/// @name Key codes
/// @{

/// Key codes: indexes into the 256-entry key-state table (DirectInput numbering).
constexpr int KEY_ESCAPE = 0x01, KEY_1 = 0x02, KEY_2 = 0x03, KEY_3 = 0x04, KEY_4 = 0x05, KEY_5 = 0x06, KEY_6 = 0x07,
              KEY_7 = 0x08, KEY_8 = 0x09, KEY_9 = 0x0A, KEY_0 = 0x0B, KEY_MINUS = 0x0C, KEY_EQUALS = 0x0D,
              KEY_BACK = 0x0E, KEY_TAB = 0x0F;
constexpr int KEY_Q = 0x10, KEY_W = 0x11, KEY_E = 0x12, KEY_R = 0x13, KEY_T = 0x14, KEY_Y = 0x15, KEY_U = 0x16,
              KEY_I = 0x17, KEY_O = 0x18, KEY_P = 0x19, KEY_LBRACKET = 0x1A, KEY_RBRACKET = 0x1B, KEY_RETURN = 0x1C,
              KEY_LCONTROL = 0x1D;
constexpr int KEY_A = 0x1E, KEY_S = 0x1F, KEY_D = 0x20, KEY_F = 0x21, KEY_G = 0x22, KEY_H = 0x23, KEY_J = 0x24,
              KEY_K = 0x25, KEY_L = 0x26, KEY_SEMICOLON = 0x27, KEY_APOSTROPHE = 0x28, KEY_GRAVE = 0x29,
              KEY_LSHIFT = 0x2A, KEY_BACKSLASH = 0x2B;
constexpr int KEY_Z = 0x2C, KEY_X = 0x2D, KEY_C = 0x2E, KEY_V = 0x2F, KEY_B = 0x30, KEY_N = 0x31, KEY_M = 0x32,
              KEY_COMMA = 0x33, KEY_PERIOD = 0x34, KEY_SLASH = 0x35, KEY_RSHIFT = 0x36, KEY_MULTIPLY = 0x37,
              KEY_LALT = 0x38, KEY_SPACE = 0x39, KEY_CAPSLOCK = 0x3A;
constexpr int KEY_F1 = 0x3B, KEY_F2 = 0x3C, KEY_F3 = 0x3D, KEY_F4 = 0x3E, KEY_F5 = 0x3F, KEY_F6 = 0x40, KEY_F7 = 0x41,
              KEY_F8 = 0x42, KEY_F9 = 0x43, KEY_F10 = 0x44, KEY_F11 = 0x57, KEY_F12 = 0x58;
constexpr int KEY_NUMLOCK = 0x45, KEY_SCROLL = 0x46, KEY_NUMPAD7 = 0x47, KEY_NUMPAD8 = 0x48, KEY_NUMPAD9 = 0x49,
              KEY_SUBTRACT = 0x4A, KEY_NUMPAD4 = 0x4B, KEY_NUMPAD5 = 0x4C, KEY_NUMPAD6 = 0x4D, KEY_ADD = 0x4E,
              KEY_NUMPAD1 = 0x4F, KEY_NUMPAD2 = 0x50, KEY_NUMPAD3 = 0x51, KEY_NUMPAD0 = 0x52, KEY_DECIMAL = 0x53;
constexpr int KEY_KANA = 0x70, KEY_CONVERT = 0x79, KEY_NOCONVERT = 0x7B, KEY_YEN = 0x7D, KEY_PREVTRACK = 0x90,
              KEY_AT = 0x91, KEY_COLON = 0x92, KEY_KANJI = 0x94, KEY_NUMPADENTER = 0x9C, KEY_RCONTROL = 0x9D,
              KEY_DIVIDE = 0xB5, KEY_SYSRQ = 0xB7, KEY_RALT = 0xB8, KEY_PAUSE = 0xC5;
constexpr int KEY_HOME = 0xC7, KEY_UP = 0xC8, KEY_PGUP = 0xC9, KEY_LEFT = 0xCB, KEY_RIGHT = 0xCD, KEY_END = 0xCF,
              KEY_DOWN = 0xD0, KEY_PGDN = 0xD1, KEY_INSERT = 0xD2, KEY_DELETE = 0xD3, KEY_LWIN = 0xDB, KEY_RWIN = 0xDC,
              KEY_APPS = 0xDD;
/// @}

/// @name Mouse buttons
/// @{

/// Mouse button bits of ReadMouseButtons.
constexpr int MOUSE_BUTTON_LEFT = 1, MOUSE_BUTTON_RIGHT = 2, MOUSE_BUTTON_MIDDLE = 4;
/// @}

/// Fills out[code] with 1 for each key held, 0 for the others; 0.
/// Before StartEngine (or after ShutdownEngine): -1, out filled with 0 when
/// not null, and input is not started. Null out: -1.
int ReadAllKeyStates(uint8_t out[256]);
/// The mouse position in screen pixels, relative to the drawing area.
int ReadMousePosition(int* x, int* y);
/// MOUSE_BUTTON_* bits of the buttons held.
int ReadMouseButtons(void);

/// @}

/// @defgroup input_single_keys Input: single keys, mouse wheel and cursor, game pads
/// @{

/// 1 while the key `keyCode` (KEY_*, 0..255) is held, 0 when not; -1 for a code
/// outside 0..255 or before StartEngine.
int IsKeyDown(int keyCode);
/// Whole notches the vertical wheel turned since the last call (a partial notch
/// waits for the next one): positive away from the user. 0 before StartEngine.
int ReadMouseWheel(void);
/// 1 shows the cursor over the window, 0 hides it, -1 applies the last choice
/// again; other values are refused with -1. May be called before StartEngine.
int SetMouseCursorVisible(int visible);

/// @name Pad buttons
/// @{

/// Button bits of PadState::buttons (the positions of an Xbox-style pad).
constexpr int PAD_BUTTON_A = 0x0001, PAD_BUTTON_B = 0x0002, PAD_BUTTON_X = 0x0004, PAD_BUTTON_Y = 0x0008,
              PAD_BUTTON_LB = 0x0010, PAD_BUTTON_RB = 0x0020, PAD_BUTTON_BACK = 0x0040, PAD_BUTTON_START = 0x0080,
              PAD_BUTTON_LSTICK = 0x0100, PAD_BUTTON_RSTICK = 0x0200, PAD_BUTTON_UP = 0x0400, PAD_BUTTON_DOWN = 0x0800,
              PAD_BUTTON_LEFT = 0x1000, PAD_BUTTON_RIGHT = 0x2000;
/// @}

/// One reading of a game pad. Sticks run -1000..1000 after the dead zone
/// (x positive right, y positive down); triggers 0..255.
struct PadState {
  int buttons;       ///< PAD_BUTTON_* bits of the buttons held
  int leftX;         ///< left stick, -1000 (left) .. 1000 (right)
  int leftY;         ///< left stick, -1000 (up) .. 1000 (down)
  int rightX;        ///< right stick, -1000 (left) .. 1000 (right)
  int rightY;        ///< right stick, -1000 (up) .. 1000 (down)
  int leftTrigger;   ///< 0..255
  int rightTrigger;  ///< 0..255
};
/// The number of game pads found at start-up; pads are numbered 0..count-1.
/// -1 before StartEngine.
int GetPadCount(void);
/// Reads pad `pad` into *out. -1 for a pad number past the last, a null out,
/// a pad that cannot be read now (then *out is cleared) or before StartEngine.
int ReadPadState(int pad, PadState* out);
/// The share of each stick axis's travel around the centre that reads 0:
/// 0..1 (default 0.35); values outside are refused with -1.
int SetPadDeadZone(int pad, double zone);
/// Vibrates the pad with `power` 0..1000 for `milliseconds` (>= 0), or until
/// stopped with -1; -1 for values outside these, or a pad that cannot vibrate.
int StartPadVibration(int pad, int power, int milliseconds);
/// Stops the pad's vibration. -1 for a pad that cannot vibrate.
int StopPadVibration(int pad);

/// @}

/// @defgroup sound Sound
/// A machine without any sound output device still runs the game: StartEngine
/// succeeds and logs that there is no sound device, and sound runs silent.
/// Sound handles then load as usual (the file is read and decoded, so a
/// broken file is still refused) and cost nothing more once loaded; every
/// operation returns what it would with a device, except that no time passes
/// in silence: a sound played once (PLAY_NORMAL or PLAY_BACK) has ended as
/// soon as it starts (PLAY_NORMAL returns at once, IsSoundPlaying gives 0, its
/// position is back at 0), while a sound that would play for ever (PLAY_LOOP,
/// or a loop start set) is playing until stopped, its position staying where
/// it started. Length, volume, pan and frequency report what was set.
/// @{

/// @name Play types
/// @{

/// Play types: PLAY_NORMAL plays once and returns when the sound has finished
/// (pumping messages meanwhile); PLAY_BACK plays once and returns at once;
/// PLAY_LOOP loops until stopped and returns at once.
constexpr int PLAY_NORMAL = 0, PLAY_BACK = 1, PLAY_LOOP = 3;
/// @}

/// Loads a WAV, Ogg Vorbis or MP3 file; long and looped sounds are streamed.
/// bufferCount copies may play at once. Its handle or -1. A path whose full
/// form (joined with the current folder) is longer than 259 bytes is refused
/// with -1 and a log line; it is never cut and opened.
int LoadSoundHandle(const char* path, int bufferCount = 3, int shareHandle = -1);
/// Plays with a PLAY_* type; restart 1 from the start, 0 from where it stopped.
int PlaySoundHandle(int handle, int playType, int restart = 1);
/// Stops the sound where it is.
int StopSoundHandle(int handle);
/// 1 while playing, 0 when not, -1 for a bad handle.
int IsSoundPlaying(int handle);
/// Where a looping sound starts again, in milliseconds; -1 removes the loop start.
int SetSoundLoopStart(int milliseconds, int handle);

/// @}

/// @defgroup sound_deletion_volume Sound: deletion, volume, pan, frequency, length and position
/// @{

/// Frees a sound handle.
int DeleteSoundHandle(int handle);
/// @name Volume
/// @{

/// Volume in hundredths of a decibel, SOUND_VOLUME_MIN (silent) .. 0 (full);
/// values outside are clamped.
constexpr int SOUND_VOLUME_MIN = -10000;
int SetSoundVolume(int handle, int volume);
int GetSoundVolume(int handle, int* volume);
/// @}

/// @name Pan
/// @{

/// Pan from -SOUND_PAN_MAX (left only) through 0 (centre) to SOUND_PAN_MAX
/// (right only); values outside are clamped.
constexpr int SOUND_PAN_MAX = 10000;
int SetSoundPan(int handle, int pan);
int GetSoundPan(int handle, int* pan);
/// @}

/// @name Frequency
/// @{

/// Playback rate in Hz, SOUND_FREQUENCY_MIN .. SOUND_FREQUENCY_MAX, or 0 / -1
/// for the data's own rate; other values are refused. The getter returns Hz.
constexpr int SOUND_FREQUENCY_MIN = 100, SOUND_FREQUENCY_MAX = 100000;
int SetSoundFrequency(int handle, int hz);
int GetSoundFrequency(int handle);
/// @}

/// @name Length and position
/// @{

/// The sound's length and the point its play has reached, in milliseconds of
/// the data (at its own rate).
int GetSoundLength(int handle);
int GetSoundPosition(int handle);
/// @}

/// @}
