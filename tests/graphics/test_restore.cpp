// A device made again (screen-mode change or a direct restore) gets every
// texture refilled, and the next frame looks as before.
#include <gtest/gtest.h>

#include "engine/core/screen_mode.h"
#include "tests/file/file_test_support.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/graphics_startup.h"
#include "engine/graphics/picture_handles.h"
#include "engine/graphics/picture_loading.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

using namespace pixels;

namespace {

// Draws one fixed scene, has the device made again, draws the scene once more and compares the two
// screen reads pixel by pixel. The fixture's pictures come from a whole file, a divided file and a
// memory buffer. Their handles are made once in SetUp and used on both sides of the restore, so a
// handle has to keep its meaning while the texture behind it is replaced.
class RestoreTest : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    // The colour changes with both coordinates, so a shifted or mixed-up refill shows: pixel (3,
    // 2) is 0x030409, and the diagonal is white.
    WriteBmp("scene.bmp", 100, 60,
             [](int x, int y) { return x == y ? 0xFFFFFFu : static_cast<uint32_t>(x << 16 | y << 9 | 9); });
    WriteBmp("cells.bmp", 96, 48,
             [](int x, int y) { return x < 48 ? static_cast<uint32_t>(0x208040 + y) : 0x4080C0u; });
    picture = LoadImageHandle("scene.bmp");
    ASSERT_NE(picture, -1);
    ASSERT_EQ(LoadImageDivided("cells.bmp", 2, 2, 1, 48, 48, cells), 0);
    std::vector<uint8_t> pixelsOf(16 * 16 * 4);
    ImageBuffer kept = {};
    ASSERT_EQ(CreateArgb8ImageBuffer(&kept, 16, 16), 0);
    // The largest value, 255 * 997 = 254235, fits in 24 bits, so the alpha byte stays 0xFF.
    for (int i = 0; i < 16 * 16; ++i) reinterpret_cast<uint32_t*>(kept.pixels)[i] = 0xFF000000u | (i * 997);
    fromMemory = CreateImageHandleFromBuffer(&kept, nullptr);
    // Released before the check, because a failed ASSERT leaves SetUp at once. From here on the
    // picture has neither a file nor this buffer to be refilled from.
    ReleaseImageBuffer(&kept);
    ASSERT_NE(fromMemory, -1);
  }
  // Runs even when an ASSERT ended SetUp early; handles not made by then are still -1.
  void TearDown() override {
    DeleteImageHandle(picture);
    DeleteImageHandle(cells[0]);
    DeleteImageHandle(cells[1]);
    DeleteImageHandle(fromMemory);
  }
  // The same calls in the same order each time, after a clear, so two results can differ only
  // through the state of the device and its textures.
  Screen Scene() {
    ClearDrawTarget();
    DrawImage(10, 10, picture, 1);
    DrawImageRotated(300, 200, 2.0, 0.5, picture, 1, 0);
    DrawImage(150, 10, cells[0], 0);
    DrawImage(200, 10, cells[1], 0);
    DrawImage(260, 10, fromMemory, 0);
    DrawCircleShape(500, 400, 30, MakeColor(30, 200, 90), 1);
    return PresentAndRead();
  }
  int picture = -1, cells[2] = {-1, -1}, fromMemory = -1;
};

// Sizes come first, since the loop indexes both pixel arrays by the length of one. The top byte is
// masked off, and differences are counted so that a bad frame gives one failure instead of
// thousands.
void ExpectSame(const Screen& before, const Screen& after) {
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  int differing = 0;
  for (size_t i = 0; i < before.pixels.size(); ++i)
    if ((before.pixels[i] & 0xFFFFFF) != (after.pixels[i] & 0xFFFFFF)) differing++;
  EXPECT_EQ(differing, 0);
}

TEST_F(RestoreTest, ScreenModeChangeRecreatesTheDeviceAndReloadsEveryPicture) {
  const Screen before = Scene();
  IDirect3DDevice9* oldDevice = Backend().device;
  // Marks the end of the log so far; lines written before the change cannot satisfy the searches
  // below.
  const size_t logBefore = LogText().size();
  ASSERT_EQ(ChangeScreenMode(-1, -1, -1, -1, 1), 0);
  ASSERT_TRUE(Backend().hardwareInUse);
  const std::string log = LogText().substr(logBefore);
  EXPECT_NE(log.find("グラフィックを復帰します"), std::string::npos);
  EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
  EXPECT_NE(log.find("Direct3DDevice9 の解放 2"), std::string::npos);
  (void)oldDevice;
  // Scene() selects no draw target itself, so the second drawing depends on the back buffer being
  // selected again.
  EXPECT_EQ(DrawState().drawTargets[0], DRAW_TARGET_BACK);
  ExpectSame(before, Scene());
}

// The restore is called directly, with no screen-mode change around it.
TEST_F(RestoreTest, DirectRestoreAfterALostDeviceRefillsTheTextures) {
  const Screen before = Scene();
  ASSERT_EQ(RestoreGraphicsDevice(nullptr), 0);
  ExpectSame(before, Scene());
}

TEST_F(RestoreTest, AnInstalledRestoreRoutineRunsInsteadOfTheReload) {
  // Static, so that the lambda can count without a capture; set to 0 separately because a repeated
  // run in one process keeps the old value.
  static int calls = 0;
  calls = 0;
  TestHooks().restorePictures = []() {
    calls++;
    return 0;
  };
  RestoreGraphicsDevice(nullptr);
  // Removed before the second restore below, which has to do the real reload.
  TestHooks().restorePictures = nullptr;
  EXPECT_EQ(calls, 1);
  // Pictures were not refilled by the routine: reload them now and compare.
  ReloadAllImages();
  // The reference is the frame after the explicit reload, so this compares a reload by hand with
  // one done by the restore.
  const Screen after = Scene();
  RestoreGraphicsDevice(nullptr);
  ExpectSame(after, Scene());
}

// A picture keeps its full path as engine text (code page 932): the reload
// finds it again from another working folder, also under a system code page
// that cannot hold the folder's name (tests/e2e/file_locale.sh runs this test
// under code page 1252).
TEST_F(RestoreTest, PicturesFromAFolderWithAJapaneseNameComeBack) {
  const std::string start = filetest::CurrentDirectory();
  const std::string folder = filetest::FreshFolder("絵の置き場");
  ASSERT_EQ(FileSetDirectory(folder.c_str()), 0);
  WriteBmp("stripes.bmp", 40, 30, [](int x, int y) { return (x / 4 + y) % 2 ? 0x30A0F0u : 0xF06010u; });
  const int stripes = LoadImageHandle("stripes.bmp");
  // Back to the first folder before the restore, so the bare file name no longer leads to the
  // picture. This also comes before the handle check, so a failed load does not leave later tests
  // in the wrong folder.
  ASSERT_EQ(FileSetDirectory(start.c_str()), 0);
  ASSERT_NE(stripes, -1);
  auto draw = [&]() {
    ClearDrawTarget();
    DrawImage(100, 100, stripes, 0);
    return PresentAndRead();
  };
  const Screen before = draw();
  // Picture pixel (0, 0) gives (0 / 4 + 0) % 2 = 0, the second colour. Without this check two
  // empty frames would compare as equal.
  EXPECT_EQ(before.At(100, 100), 0xF06010u);
  const size_t logBefore = LogText().size();
  ASSERT_EQ(RestoreGraphicsDevice(nullptr), 0);
  EXPECT_EQ(LogText().find("がロードできませんでした", logBefore), std::string::npos);
  ExpectSame(before, draw());
  DeleteImageHandle(stripes);
}

}  // namespace
