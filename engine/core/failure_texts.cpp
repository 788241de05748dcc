/*
 * Pairs the Japanese text of a failure, as it is logged, with an English wording, and hands the
 * pairs out as one constant table. FailureTexts gives the address of the first row and the number
 * of rows, so a reader walks them by index. The logged side works as the key: it has to stay
 * equal, character for character, to the format its writer passes to the log, as in
 * game_text_doors.cpp and handles.cpp, or the failure no longer finds its row. The English side is
 * no key, since two logged wordings may share one translation. FAILURE_INVALID_HANDLE stands
 * outside the table and is used directly.
 */
#include "engine/core/failure_texts.h"

namespace mirel {

namespace {

// Rows of lines written in pieces ("ＣＯＭの初期化... " then the outcome)
// name the outcome: a line matches a row as a whole or by its last piece.
const FailureText kFailureTexts[] = {
    // Start-up
    {"Ｍｉｒｅｌライブラリは２４ビットカラーモードに対応していません",
     "the engine does not run on a 24-bit colour desktop"},
    {"二重起動されています、ソフトを終了します", "another copy of the program is already running"},
    {"ウインドウの作成に失敗しました", "could not create the window"},
    {"非同期読み込み処理を行うスレッドの立ち上げに失敗しました", "could not start the asynchronous loading threads"},
    {"Direct3D9 の描画デバイスを用意できませんでした、描画ができないため初期化を中止します",
     "could not prepare a Direct3D 9 device; start-up stopped since nothing could be drawn"},
    {"d3d9.dll の読み込みに失敗しました", "could not load d3d9.dll"},
    {"Direct3DCreate9 APIのアドレス取得に失敗しました", "could not find Direct3DCreate9"},
    {"IDirect3D9 オブジェクトの取得に失敗しました", "could not get the IDirect3D9 object"},
    {"Direct3DDevice9Ex の作成に失敗しました", "could not create the Direct3D 9Ex device"},
    {"Direct3DDevice9 の作成に失敗しました", "could not create the Direct3D 9 device"},
    {"Ｚバッファの作成に失敗しました", "could not create the depth buffer"},
    {"使用できる Zバッファフォーマットが見つかりませんでした", "no usable depth buffer format"},
    {"非対応のバックバッファービット深度が指定されました", "unsupported back buffer colour depth"},
    {"画面モードの変更に失敗しました", "could not change the display mode"},
    {"対応している画面モードなし", "no display mode matches the screen settings"},
    {"DirectDrawオブジェクトの初期化に失敗しました", "could not initialise the DirectDraw object"},
    {"キーボードデバイスの取得に失敗しました", "could not get the keyboard device"},
    {"キーボードデバイスのデータ形式の設定に失敗しました", "could not set the keyboard device's data format"},
    {"キーボードデバイスの協調レベルの設定に失敗しました", "could not set the keyboard device's cooperative level"},
    {"キーボードのプロパティ設定に失敗しました", "could not set the keyboard's properties"},
    {"キーボードイベントのセットアップが失敗しました", "could not set up the keyboard events"},
    {"マウスデバイスの取得に失敗しました", "could not get the mouse device"},
    {"マウスデバイスのデータ形式の設定に失敗しました", "could not set the mouse device's data format"},
    {"マウスデバイスの協調レベルの設定に失敗しました", "could not set the mouse device's cooperative level"},

    // Screen, drawing and paths
    {"画面サイズ %d x %d は指定できません、各辺は 1 から %d までです",
     "screen size %d x %d cannot be set: each side must be 1 to %d"},
    {"画面サイズ %d x %d %dbit の画面を作れませんでした、元の画面に戻します",
     "could not make a %d x %d %d-bit screen; the previous screen is made again"},
    {"フルスクリーンモードに必要な画面モード %d x %d がありません、ウインドウモードのままにします",
     "the display mode %d x %d that full screen needs does not exist; staying in a window"},
    {"フルスクリーンモードの画面を作れませんでした、ウインドウモードに戻します",
     "could not make the full-screen screen; going back to a window"},
    {"パスが長すぎるためファイルを開けません：%s",
     "the path is too long (a full path has at most 259 bytes); the file cannot be opened: %s"},
    {"アーカイブファイル %s は設定された鍵では読めません（鍵が違うか、アーカイブではありません）",
     "the archive file %s cannot be read with the key that is set (a wrong key, or not an archive)"},
    {"アーカイブファイル %s は対応していないバージョンです",
     "the archive file %s is of a version this engine does not read"},
    {"アーカイブファイル %s は壊れています", "the archive file %s is damaged"},
    {"アーカイブファイル %s を開くためのメモリの確保に失敗しました", "out of memory to open the archive file %s"},
    {"アーカイブファイル %s を開けません",
     "the archive file %s cannot be opened (held by another program, or not readable)"},
    {"LoadImageDivided の分割の指定が正しくありません 数:%d 横:%d 縦:%d 幅:%d 高さ:%d",
     "LoadImageDivided: invalid division (count %d, columns %d, rows %d, cell width %d, cell height %d)"},
    {"画像 %s (%d x %d) は %d x %d 個の %d x %d の分割に足りません",
     "picture %s (%d x %d) is too small for %d x %d cells of %d x %d"},
    {"DDSファイルの色マスクが連続したビットではありません R:%08x G:%08x B:%08x A:%08x",
     "the colour masks of the DDS file are not contiguous runs of bits (R:%s G:%s B:%s A:%s)"},

    // Handles and memory
    {"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません",
     "no more %s handles can be made (the limit is %d)"},
    {"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", "out of memory for the data of a %s handle"},

    // Files and asynchronous loading
    {"同時に開けるファイルの数が限界を超えました", "too many files are open at once"},
    {"ファイルの情報を格納するメモリの確保に失敗しました", "out of memory for a file's record"},
    {"ファイル読み込みキャッシュ用メモリの確保に失敗しました", "out of memory for the file read cache"},
    {"ファイルアクセス専用スレッドの作成に失敗しました", "could not create the file access thread"},
    {"ファイルのオープンに失敗しました", "could not open the file"},
    {"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました",
     "could not allocate %d bytes for an asynchronous load"},

    // Pictures
    {"画像ファイル %s がありません", "picture file %s not found"},
    {"右記のグラフィックファイルのロードに失敗しました：%s ", "could not load the picture file %s"},
    {"画像ファイル %s のロードに失敗しました", "could not load the picture file %s"},
    {"ファイル:%s がロードできませんでした", "could not load the file %s"},
    {"グラフィックの分割に失敗しました in LoadImageDivided", "could not cut the picture into cells (LoadImageDivided)"},
    {"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました",
     "out of memory for a picture's file name"},
    {"転送する基本イメージを保存するメモリ領域の確保に失敗しました", "out of memory for a picture's base image"},
    {"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました",
     "out of memory for a picture's original data"},
    {"テクスチャ描画情報の作成に失敗しました", "could not lay out the picture's textures"},
    {"画像描画情報格納用メモリの確保に失敗しました", "out of memory for a picture's drawing data"},
    {"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした",
     "no texture format can hold the picture"},
    {"テクスチャの作成に失敗しました", "could not create a texture"},
    {"テクスチャのサーフェスアドレスの取得に失敗しました", "could not get a texture's surface"},
    {"メモリテクスチャの作成に失敗しました", "could not create a system memory texture"},
    {"テクスチャのロックに失敗しました", "could not lock a texture"},
    {"ミップマップテクスチャのロックに失敗しました", "could not lock a mipmap texture"},
    {"描画可能テクスチャへの画像の転送に失敗しました", "could not copy the picture into a drawable texture"},
    {"画像転送用のシステムメモリテクスチャの作成に失敗しました",
     "could not create the texture for the picture's transfer"},
    {"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません",
     "a plain picture cannot be copied into a DXT texture"},
    {"ＤＩＢの作成に失敗しました3", "could not create a DIB"},
    {"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました",
     "out of memory for the 24-bit copy of a picture"},
    {"描画可能な画像の大きさ %d x %d が大きすぎます", "a drawable picture of %d x %d is too large"},
    {"描画可能な画像に使えるテクスチャフォーマットがありません", "no texture format can hold drawable pictures"},
    {"画面を保存するファイル %s を作成できませんでした ErrorCode %u",
     "could not create the screenshot file %s (error code %u)"},
    {"画面を保存するファイル %s への書き込みに失敗しました", "could not write the screenshot file %s"},

    // Sounds
    {"右記のファイルのオープンに失敗しました：%s", "could not open the file %s"},
    {"右記のファイルのロードに必要なメモリの確保に失敗しました：%s", "out of memory to load the file %s"},
    {"右記の音声ファイルのロードに失敗しました_1：%s", "could not read the sound file %s"},
    {"右記の音声ファイルのロードに失敗しました_2：%s", "could not load the sound file %s"},
    {"音声ファイルのＰＣＭへの変換に失敗しました", "could not convert the sound file to PCM"},
    {"音声ファイルを格納するメモリ領域の確保に失敗しました", "out of memory for the sound data"},
    {"DirectSoundBuffer の作成に失敗しました", "could not create a sound buffer"},
    {"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました",
     "out of memory for the sound data's reference count"},
    {"サウンドデータの転送に失敗しました_1", "could not copy the sound data into its buffer (lock)"},
    {"サウンドデータの転送に失敗しました_2", "could not copy the sound data into its buffer (unlock)"},
    {"仮WAVEファイルイメージ用のメモリ確保に失敗しました", "out of memory for a WAVE file image"},
    {"ストリームサウンドハンドルの作成に失敗しました", "could not create a streamed sound handle"},
    {"ストリームの読み込みに必要なメモリの確保に失敗しました", "out of memory to read a sound stream"},
    {"音声データの読み込みに失敗しました", "could not read the sound data"},
    {"音声データの変換に失敗しました", "could not convert the sound data"},
    {"音声データのオープンに失敗しました", "could not open the sound data"},
    {"フォーマットの違う音声データは同時に使うことは出来ません", "sound data of different formats cannot be joined"},
    {"ストリーム風サウンドバッファの作成に失敗しました", "could not create a streaming sound buffer"},
    {"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました ", "could not create a WAV stream image"},
    {"ＷＡＶファイルのストリームイメージのセットアップに失敗しました ", "could not set up a WAV stream image"},
    {"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません",
     "a sound made of two or more files cannot have a loop start"},
    {"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。",
     "the file holds no sound, or its audio format could not be read"},
    {"サポート外のストリームフォーマットです。", "unsupported stream format"},
    {"サポート外のオーディオフォーマットです。", "unsupported audio format"},
    {"MP3変換の途中でエラーが発生しました", "an error occurred while converting MP3"},
    {"PCMデータを格納するメモリ領域の確保に失敗しました", "out of memory for the PCM data"},
    {"PCMデータを格納するメモリ領域の再確保に失敗しました", "out of memory to grow the PCM data"},

    // Fonts and text
    {"指定のフォントの作成に失敗しました", "could not create the font of the given face"},
    {"フォントの作成に失敗しました", "could not create the font"},
    {"ＤＣの取得に失敗しました", "could not get a device context"},
    {"フォントハンドル値が異常です", "invalid font handle"},
    {"テキストキャッシュの作成に失敗しました", "could not create the text cache"},
    {"テクスチャ文字キャッシュの作成に失敗しました", "could not create the glyph cache texture"},
    {"文字キャッシュ基本イメージ用のメモリの確保に失敗しました", "out of memory for the glyph cache image"},
    {"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontHandle", "out of memory for the font's cache"},
    {"GetGlyphOutline 関数が失敗しました", "GetGlyphOutline failed"},
    {"書式付き文字列の書式が NULL です", "the format of a formatted text is null"},
    {"書式付き文字列の幅か精度が 2047 を超えているか、読み取れません",
     "a field width or precision of a formatted text is above 2047 or cannot be read"},
    {"フォントのサイズ %d は使えません（-1 か 1～%d）", "font size %d cannot be used (-1 or 1 to %d)"},

    // Font files and faces in the game's text encoding
    {"フォント名にエンジンの文字コードで表せない文字があります",
     "the font face has characters the engine's code page cannot hold"},
    {"フォントファイルのパスにエンジンの文字コードで表せない文字があります",
     "the font file's path has characters the engine's code page cannot hold"},
    {"フォントファイル %s を開けませんでした", "could not open the font file %s"},
    {"フォントファイル %s を読み込むメモリの確保に失敗しました", "out of memory to read the font file %s"},
    {"ファイル %s はフォントファイルとして読めませんでした", "the file %s could not be read as a font file"},
    {"フォントファイル %s をシステムに登録できませんでした", "could not register the font file %s with the system"},
    {"フォントファイルハンドル値が異常です", "invalid font file handle"},

    // UTF-8 texts at the public doors: paths, the archive key, the window title
    {"ファイルパス %s は正しい UTF-8 ではないため使えません", "the path %s is not well-formed UTF-8"},
    {"ファイルパス %s にはコードページ932で表せない文字が含まれているため使えません",
     "the path %s holds characters code page 932 cannot hold, so it cannot be used"},
    {"アーカイブの鍵は正しい UTF-8 ではないため使えません", "the archive key is not well-formed UTF-8"},
    {"アーカイブの鍵にはコードページ932で表せない文字が含まれているため使えません",
     "the archive key holds characters code page 932 cannot hold, so it cannot be used"},
    {"ウインドウのタイトルは正しい UTF-8 ではないため使えません", "the window title is not well-formed UTF-8"},
};

}  // namespace

// Kept out of kFailureTexts because nothing is logged for it, so there is no line to match:
// HandleLookup and HandleLookupOfKind in handles.cpp pass this object straight to LastErrorSet. A
// walk over FailureTexts does not meet it. A const object at namespace scope is private to its
// source file by default; the extern declaration in the header is what lets other files link to
// this one, so the include above must stay. Both members point to string literals, which last as
// long as the process.
const FailureText FAILURE_INVALID_HANDLE = {"無効なハンドルです", "invalid handle"};

// Stores the number of rows through count without testing it, so count must point to an int. The
// number comes from the size of the whole array divided by the size of one row: with two 4-byte
// pointers a row takes 8 bytes, and a table of 24 bytes would give 3. A row added to or taken from
// the table therefore changes the count by itself. The division works just where the array itself
// is visible; applied to the returned pointer it would measure the pointer instead.
const FailureText* FailureTexts(int* count) {
  *count = static_cast<int>(sizeof(kFailureTexts) / sizeof(kFailureTexts[0]));
  // The array turns into a pointer to its first row here and its length is lost, which is why the
  // count goes out separately: valid indexes are 0 to *count - 1, and no null row marks the end.
  // The rows are static and constant, so a caller may keep the pointer for the life of the
  // process, needs no lock to read them, and must not free them.
  return kFailureTexts;
}

}  // namespace mirel
