// Pictures and shapes drawn on the real device, read back from the back buffer.
#include <gtest/gtest.h>

#include "engine/core/screen_mode.h"
#include "engine/graphics/draw_picture.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/shapes.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/graphics/device/test_hooks.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

using namespace pixels;

namespace {

// Draws pictures and shapes on a live device, presents the frame and compares single pixels of the
// copy that PresentAndRead returns. A typical test writes a bitmap from a function of x and y,
// loads it to a handle, draws it, reads the screen back and deletes the handle. Draw settings and
// the switches in Backend() outlast the call that sets them, so a test that changes one puts it
// back before other drawing depends on it. Copied colours are compared exactly; blended or tinted
// ones go through Near, which allows for rounding.
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0;

// 8 × 8: a white frame around red.
int LoadFramedRed() {
  // Columns and rows 0 and 7 are white, which leaves a red middle of 6 × 6 from (1, 1) to (6, 6).
  WriteBmp("framed.bmp", 8, 8, [](int x, int y) { return x == 0 || y == 0 || x == 7 || y == 7 ? WHITE : RED; });
  return LoadImageHandle("framed.bmp");
}

TEST_F(PixelTest, ColourKeyBecomesTransparentOnlyWhenDrawnTransparent) {
  const int image = LoadFramedRed();
  ASSERT_NE(image, -1);
  // The last argument decides whether the white frame is left out. With 1 only the red from (11,
  // 11) to (16, 16) shows; with 0 the copy at x = 30 keeps its white corner.
  ASSERT_EQ(DrawImage(10, 10, image, 1), 0);
  ASSERT_EQ(DrawImage(30, 10, image, 0), 0);
  Screen s = PresentAndRead();
  EXPECT_EQ(s.At(10, 10), BLACK);
  EXPECT_EQ(s.At(11, 11), RED);
  EXPECT_EQ(s.At(17, 17), BLACK);
  EXPECT_EQ(s.At(30, 10), WHITE);
  EXPECT_EQ(s.At(31, 11), RED);
  // The picture covers columns 10 to 17, so column 18 is black because of its width, not because
  // of the colour key.
  EXPECT_EQ(s.At(18, 11), BLACK);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, PixelsLandExactlyWhereTheyArePlaced) {
  // Each pixel carries its own position, red for x and green for y, so a shift by one pixel
  // changes the colour. The constant 7 in blue keeps pixel (0, 0) apart from the black screen.
  WriteBmp("grid.bmp", 5, 5, [](int x, int y) { return static_cast<uint32_t>((x * 50) << 16 | (y * 50) << 8 | 7); });
  const int image = LoadImageHandle("grid.bmp");
  ASSERT_NE(image, -1);
  DrawImage(100, 50, image, 0);
  // Odd size turned at scale 1: centred on (200, 50), so it starts at 198.
  DrawImageRotated(200, 50, 1.0, 0.0, image, 0, 0);
  // The last argument mirrors left to right. The picture covers columns 298 to 302, and its column
  // 0 lands on 302, which is why the check below counts down from there.
  DrawImageRotated(300, 50, 1.0, 0.0, image, 0, 1);
  Screen s = PresentAndRead();
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint32_t expected = static_cast<uint32_t>((x * 50) << 16 | (y * 50) << 8 | 7);
      EXPECT_EQ(s.At(100 + x, 50 + y), expected) << x << "," << y;
      EXPECT_EQ(s.At(198 + x, 48 + y), expected) << x << "," << y;
      EXPECT_EQ(s.At(302 - x, 48 + y), expected) << "turned " << x << "," << y;
    }
  }
  EXPECT_EQ(s.At(99, 50), BLACK);
  EXPECT_EQ(s.At(105, 50), BLACK);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, AlphaCompanionPictureBlends) {
  WriteBmp("halfred.bmp", 4, 4, [](int, int) { return RED; });
  // The companion's grey level acts as opacity: 0x80 makes the two left columns half covering, and
  // 0 makes the two right ones invisible.
  WriteBmp("halfred_a.bmp", 4, 4, [](int x, int) { return x < 2 ? 0x808080u : 0u; });
  const int image = LoadImageHandle("halfred.bmp");
  ASSERT_NE(image, -1);
  DrawBoxShape(0, 0, 100, 100, MakeColor(0, 0, 255));
  DrawImage(20, 20, image, 1);
  Screen s = PresentAndRead();
  // Red over blue at 0x80 of 0xFF gives red 128 and leaves 255 − 128 = 127 of the blue, so
  // 0x80007F.
  EXPECT_TRUE(Near(s.At(20, 20), 0x80007F, 2)) << Hex(s.At(20, 20));
  EXPECT_EQ(s.At(23, 20), BLUE);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, BlendModeAlphaBlendsEachCircleRowOnce) {
  DrawBoxShape(250, 100, 350, 200, MakeColor(0, 0, 255));
  // At strength 128 white over blue lifts red and green to 128 and leaves blue at 255. A pixel
  // blended twice would reach about 192, which tells overlapping rows from single ones.
  SetBlendMode(1, 128);
  ASSERT_EQ(DrawCircleShape(300, 150, 8, MakeColor(255, 255, 255), 1), 0);
  SetBlendMode(0, 0);
  Screen s = PresentAndRead();
  const uint32_t once = s.At(300, 150);
  EXPECT_TRUE(Near(once, 0x8080FF, 2)) << Hex(once);
  // Radius 8 around row 150 covers rows 142 to 158, 17 in all. Each must match the centre exactly,
  // as any row covered twice or missed would differ.
  for (int y = 142; y <= 158; ++y) EXPECT_EQ(s.At(300, y), once) << "row " << y;
  EXPECT_EQ(s.At(300, 141), BLUE);
  EXPECT_EQ(s.At(300, 159), BLUE);
  EXPECT_EQ(s.At(292, 150), once);
  EXPECT_EQ(s.At(308, 150), once);
  EXPECT_EQ(s.At(291, 150), BLUE);
  EXPECT_EQ(s.At(309, 150), BLUE);
}

TEST_F(PixelTest, BrightnessTintsPicturesAndShapes) {
  WriteBmp("white.bmp", 4, 4, [](int, int) { return 0xFEFEFEu; });
  const int image = LoadImageHandle("white.bmp");
  ASSERT_NE(image, -1);
  // Brightness scales each channel by its value over 255: green 254 × 128 / 255 is about 127 for
  // the picture, 255 gives 128 for the line, and blue drops to 0 in both.
  SetDrawBrightness(255, 128, 0);
  DrawImage(10, 10, image, 0);
  DrawLineShape(50, 10, 60, 10, MakeColor(255, 255, 255));
  SetDrawBrightness(255, 255, 255);
  Screen s = PresentAndRead();
  EXPECT_TRUE(Near(s.At(11, 11), 0xFE7F00, 2)) << Hex(s.At(11, 11));
  EXPECT_TRUE(Near(s.At(55, 10), 0xFF8000, 1)) << Hex(s.At(55, 10));
  EXPECT_EQ(s.At(60, 10), BLACK);  // the end pixel stays uncovered
  DeleteImageHandle(image);
}

TEST_F(PixelTest, ClipAreaIsRespectedByPicturesAndShapes) {
  WriteBmp("green.bmp", 20, 20, [](int, int) { return GREEN; });
  const int image = LoadImageHandle("green.bmp");
  ASSERT_NE(image, -1);
  // Right and bottom are exclusive: column 99 and row 99 are the last that can be drawn.
  SetClipArea(0, 0, 100, 100);
  // The picture would span 90 to 109 both ways, so it sticks out past the right and the bottom
  // edge at once.
  DrawImage(90, 90, image, 0);
  // A 20-pixel square centred on column 95 reaches past column 100 at whatever angle, so the
  // turned path has something to cut as well.
  DrawImageRotated(95, 20, 1.0, 0.3, image, 0, 0);
  DrawCircleShape(100, 50, 5, MakeColor(255, 0, 0), 1);
  SetClipArea(0, 0, 640, 480);
  Screen s = PresentAndRead();
  EXPECT_EQ(s.At(95, 95), GREEN);
  EXPECT_EQ(s.At(99, 99), GREEN);
  EXPECT_EQ(s.At(100, 95), BLACK);
  EXPECT_EQ(s.At(95, 100), BLACK);
  // Rows 0 to 59 take in both the turned picture around row 20 and the circle's rows 45 to 55.
  for (int y = 0; y < 60; ++y) EXPECT_EQ(s.At(100, y), BLACK) << y;
  EXPECT_EQ(s.At(98, 50), RED);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, APictureOf640By480IsOneTextureAndDrawsWhole) {
  WriteBmp("big.bmp", 640, 480,
           [](int x, int y) { return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 1); });
  const int image = LoadImageHandle("big.bmp");
  ASSERT_NE(image, -1);
  const ImageHandleRecord* record = LookupImage(image);
  ASSERT_EQ(record->textures->pieceCount, 1);
  // Texture sides are the next powers of two that hold the picture: 640 needs 1024 and 480 needs
  // 512.
  EXPECT_EQ(record->textures->pieces[0].width, 1024);
  EXPECT_EQ(record->textures->pieces[0].height, 512);
  DrawImage(0, 0, image, 0);
  Screen s = PresentAndRead();
  // The low byte of the coordinate wraps between 255 and 256, so a picture cut or shifted there
  // shows at once. At x = 639 red is 639 − 512 = 127.
  for (int y : {0, 1, 255, 256, 479}) {
    for (int x : {0, 1, 255, 256, 639}) {
      EXPECT_EQ(s.At(x, y), static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 1)) << x << "," << y;
    }
  }
  DeleteImageHandle(image);
}

// Gives each cell its own grey, from 0x101010 for cell 0 to 0xD0D0D0 for cell 12. The result fits
// in 24 bits up to cell 14.
uint32_t CellColour(int cell) {
  return static_cast<uint32_t>(0x101010 * (cell + 1));
}

TEST_F(PixelTest, ThirteenCellsOfASheetShareOneTexture) {
  // Cells count along the rows, four to a row: pixel (100, 50) is in column 2 of row 1, so cell 1
  // × 4 + 2 = 6.
  WriteBmp("sheet.bmp", 192, 192, [](int x, int y) { return CellColour(y / 48 * 4 + x / 48); });
  int cells[13];
  ASSERT_EQ(LoadImageDivided("sheet.bmp", 13, 4, 4, 48, 48, cells), 0);
  for (int i = 0; i < 13; ++i) ASSERT_NE(LookupImage(cells[i]), nullptr) << i;
  // Cell 5 is column 1 of row 1, so its part of the shared texture starts at (48, 48).
  const ImageHandleRecord* five = LookupImage(cells[5]);
  EXPECT_EQ(five->setX, 48);
  EXPECT_EQ(five->setY, 48);
  EXPECT_EQ(five->textures, LookupImage(cells[0])->textures);
  // Each handle holds one reference to the shared set, so the count equals the number of cells
  // loaded, not the 16 places in the sheet.
  EXPECT_EQ(five->textures->refCount, 13);
  EXPECT_EQ(five->textures->pieces[0].width, 256);
  // Eight cells to a row in steps of 50 leave a gap of 2 pixels between them. The check at (x +
  // 48, y + 48) falls into that gap and would catch a cell drawn too large.
  for (int i = 0; i < 13; ++i) DrawImage(50 * (i % 8), 100 + 50 * (i / 8), cells[i], 0);
  Screen s = PresentAndRead();
  for (int i = 0; i < 13; ++i) {
    const int x = 50 * (i % 8), y = 100 + 50 * (i / 8);
    EXPECT_EQ(s.At(x, y), CellColour(i)) << i;
    EXPECT_EQ(s.At(x + 47, y + 47), CellColour(i)) << i;
    EXPECT_EQ(s.At(x + 48, y + 48), BLACK) << i;
  }

  // Deleting one cell keeps the others drawable; the last one frees the texture.
  ASSERT_EQ(DeleteImageHandle(cells[0]), 0);
  EXPECT_EQ(DrawImage(0, 0, cells[0], 0), -1);
  EXPECT_EQ(LookupImage(cells[1])->textures->refCount, 12);
  ASSERT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(DrawImage(0, 0, cells[12], 0), 0);
  s = PresentAndRead();
  EXPECT_EQ(s.At(10, 10), CellColour(12));
  for (int i = 1; i < 13; ++i) EXPECT_EQ(DeleteImageHandle(cells[i]), 0);
}

TEST_F(PixelTest, CellsDrawnInARowCostOneDrawCall) {
  WriteBmp("sheet2.bmp", 96, 48, [](int x, int) { return x < 48 ? RED : GREEN; });
  int cells[2];
  ASSERT_EQ(LoadImageDivided("sheet2.bmp", 2, 2, 1, 48, 48, cells), 0);
  int calls = 0;
  // The lambda captures nothing; the counter reaches it through the context pointer, and each
  // submission of vertices adds one.
  TestHooks().vertexObserver = [](D3DPRIMITIVETYPE, int, int, const void*, int, void* c) { ++*static_cast<int*>(c); };
  TestHooks().vertexObserverContext = &calls;
  for (int i = 0; i < 100; ++i) DrawImage(i * 3, 0, cells[i % 2], 1);
  // Pending vertices have to go out while the observer is still attached, or the batch would not
  // be counted.
  FlushVertexBatch();
  // Detached before calls goes out of scope, since later drawing would otherwise write through a
  // dangling pointer.
  TestHooks().vertexObserver = nullptr;
  EXPECT_EQ(calls, 1);
  DeleteImageHandle(cells[0]);
  DeleteImageHandle(cells[1]);
}

TEST_F(PixelTest, ShadersAndFixedFunctionStagesGiveTheSamePictures) {
  ASSERT_TRUE(Backend().shadersInUse);
  WriteBmp("mix.bmp", 16, 16,
           [](int x, int y) { return x == y ? WHITE : static_cast<uint32_t>(x * 16 << 16 | y * 16); });
  const int image = LoadImageHandle("mix.bmp");
  ASSERT_NE(image, -1);
  // Draws the same nine strips each time it is called, one for each blend mode, so that two runs
  // differ only in what was switched between them.
  auto scene = [&]() {
    ClearDrawTarget();
    int x = 0;
    for (int mode : {0, 1, 2, 4, 10, 11, 12, 13, 15}) {
      // Set before the background box, so the mode is exercised on a plain shape over black as
      // well as on the picture and circle over the box.
      SetEngineBlendMode(mode, 160);
      DrawBoxShape(x, 0, x + 20, 40, MakeColor(40, 90, 200));
      SetDrawBrightness(200, 255, 120);
      DrawImage(x + 2, 2, image, 1);
      DrawCircleShape(x + 10, 30, 6, MakeColor(250, 20, 90), 1);
      SetDrawBrightness(255, 255, 255);
      x += 24;
    }
    SetBlendMode(0, 0);
    return PresentAndRead();
  };
  const Screen withShaders = scene();
  Backend().shadersInUse = false;
  // The switch is thrown directly in the backend, so the draw state is marked dirty to have it
  // applied again; the same is done on the way back.
  DrawState().dirty = true;
  const Screen fixed = scene();
  Backend().shadersInUse = true;
  DrawState().dirty = true;
  int differing = 0;
  // Nine strips of 24 columns make 216. Differences are counted, so a failure reports how
  // widespread they are.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 24 * 9; ++x)
      if (!Near(withShaders.At(x, y), fixed.At(x, y), 1)) differing++;
  EXPECT_EQ(differing, 0);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, SubtractEmulationMatchesNativeSubtraction) {
  auto scene = [&]() {
    ClearDrawTarget();
    DrawBoxShape(0, 0, 100, 50, MakeColor(200, 150, 100));
    SetBlendMode(3, 128);
    DrawCircleShape(50, 25, 20, MakeColor(100, 200, 40), 1);
    SetBlendMode(0, 0);
    return PresentAndRead();
  };
  ASSERT_TRUE(Backend().nativeSubtract);
  const Screen native = scene();
  Backend().nativeSubtract = false;
  const Screen emulated = scene();
  // Put back before the checks, because a failing ASSERT leaves the test at once and would carry
  // the emulation into later tests.
  Backend().nativeSubtract = true;
  // The circle's colour is halved and taken from the box: 200 − 50 = 150, 150 − 100 = 50 and 100 −
  // 20 = 80, so 0x963250.
  EXPECT_TRUE(Near(native.At(50, 25), 0x963250, 2)) << Hex(native.At(50, 25));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_TRUE(Near(native.At(x, y), emulated.At(x, y), 2)) << x << "," << y;
}

TEST_F(PixelTest, BadHandlesAndScalesAreRefused) {
  EXPECT_EQ(DrawImage(0, 0, -1, 0), -1);
  EXPECT_EQ(DrawImage(0, 0, 12345, 0), -1);
  EXPECT_EQ(DrawImageRotated(0, 0, 1.0, 0.0, 0x04000000, 0, 0), -1);
  const int image = LoadFramedRed();
  EXPECT_EQ(DrawImageRotated(50, 50, 0.0, 0.0, image, 1, 0), -1);
  DeleteImageHandle(image);
  // A handle stays refused after deletion, for drawing and for a second deletion alike.
  EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
  EXPECT_EQ(DeleteImageHandle(image), -1);
  EXPECT_EQ(SelectDrawTarget(5), -1);
  int cells[2] = {0, 0};
  // LoadFramedRed has just written this file, so the refusal comes from the count of 0, not from a
  // missing picture.
  EXPECT_EQ(LoadImageDivided("framed.bmp", 0, 1, 1, 4, 4, cells), -1);
}

TEST_F(PixelTest, SuspendedDrawingDrawsNothingAndSucceeds) {
  const int image = LoadFramedRed();
  // Left equals right, so the area has no columns. Drawing into it counts as success with nothing
  // drawn, unlike a bad handle.
  SetClipArea(100, 100, 100, 200);
  EXPECT_EQ(DrawImage(100, 100, image, 0), 0);
  EXPECT_EQ(DrawCircleShape(100, 150, 5, MakeColor(255, 0, 0), 1), 0);
  SetClipArea(0, 0, 640, 480);
  Screen s = PresentAndRead();
  EXPECT_EQ(s.At(101, 101), BLACK);
  EXPECT_EQ(s.At(100, 150), BLACK);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, MissingAndUndecodablePicturesAreLoggedAndRefused) {
  char full[MAX_PATH];
  // The log names the file by its full path, so the expected text is built from the same full
  // form.
  GetFullPathNameA("nothere.bmp", MAX_PATH, full, nullptr);
  EXPECT_EQ(LoadImageHandle("nothere.bmp"), -1);
  EXPECT_NE(LogText().find(std::string("画像ファイル ") + full + " がありません"), std::string::npos);

  // This file exists but holds no picture, which leads to the decoding failure and its own log
  // line, not to the one for missing files.
  FILE* junk = std::fopen("junk.png", "wb");
  std::fputs("not a picture at all", junk);
  std::fclose(junk);
  GetFullPathNameA("junk.png", MAX_PATH, full, nullptr);
  EXPECT_EQ(LoadImageHandle("junk.png"), -1);
  EXPECT_NE(LogText().find(std::string("右記のグラフィックファイルのロードに失敗しました：") + full),
            std::string::npos);

  // The 7s are markers: a failed load has to overwrite every entry with -1.
  int cells[4] = {7, 7, 7, 7};
  EXPECT_EQ(LoadImageDivided("nothere.bmp", 4, 2, 2, 8, 8, cells), -1);
  for (int c : cells) EXPECT_EQ(c, -1);
  // Fewer cells in the sheet than asked for: refused, nothing half made.
  EXPECT_EQ(LoadImageDivided("framed.bmp", 5, 2, 2, 4, 4, cells), -1);
}

TEST_F(PixelTest, PicturesBeyondTheMaximumTextureSizeAreCutIntoSeveral) {
  const int saved = Backend().maxTextureSize;
  Backend().maxTextureSize = 64;
  // The colours change at columns 64 and 128, exactly where a limit of 64 cuts the picture, so a
  // seam drawn one pixel off shows as the wrong colour.
  WriteBmp("wide.bmp", 150, 40, [](int x, int) { return x < 64 ? RED : x < 128 ? GREEN : BLUE; });
  const int image = LoadImageHandle("wide.bmp");
  // The lowered limit matters only while loading. It is restored before the ASSERT, which could
  // leave the test early.
  Backend().maxTextureSize = saved;
  ASSERT_NE(image, -1);
  // Columns 0 to 63, 64 to 127 and 128 to 149 need at least three pieces; a finer cut of the rest
  // is accepted too.
  EXPECT_GE(LookupImage(image)->textures->pieceCount, 3);
  DrawImage(0, 0, image, 0);
  Screen s = PresentAndRead();
  EXPECT_EQ(s.At(63, 39), RED);
  EXPECT_EQ(s.At(64, 0), GREEN);
  EXPECT_EQ(s.At(127, 20), GREEN);
  EXPECT_EQ(s.At(128, 20), BLUE);
  EXPECT_EQ(s.At(149, 39), BLUE);
  EXPECT_EQ(s.At(150, 39), BLACK);
  DeleteImageHandle(image);
}

TEST_F(PixelTest, FormatTableAndCapabilityLinesAreLogged) {
  const std::string log = LogText();
  // Matched byte for byte including the line ends. The entry for the number of primitives stops at
  // its colon, so the figure after it is left open.
  for (const char* line : {
           "Driver:nvd3dum.dll  Description:NVIDIA GeForce GTX 470\r\n",
           "画面のフォーマットは D3DFMT_X8R8G8B8 です\r\n",
           "Ｚバッファのフォーマットは D3DFMT_D16 です\r\n",
           "アルファテスト用 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です\r\n",
           "ＤＸＴ１テクスチャフォーマットはD3DFMT_DXT1 です\r\n",
           "描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です\r\n",
           "一度に描画できるプリミティブの最大数:",
           "同時にレンダリングできるバッファの数:4\r\n",
           "最大テクスチャサイズ　幅:16384 高さ:16384\r\n",
           "テクスチャステージテンポラリレジスタ：使用可\r\n",
           "減算合成のハードウェア対応：ネイティブ\r\n",
           "ハードウェア頂点シェーダーバージョンコード：fffe0300\r\n",
           "エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\r\n",
           "ピクセルシェーダーバージョンコード：ffff0300\r\n",
           "Ｚバッファを作成します.... 成功\r\n",
           "プログラマブルシェーダーを使用します\r\n",
           "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します\r\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

}  // namespace
