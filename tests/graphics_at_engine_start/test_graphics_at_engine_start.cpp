// Graphics at engine start-up, each test with an engine of its own: a device
// that cannot be made stops the start, and the log of a start with picture
// loads reads line by line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "include/mirel.h"
#include "engine/graphics/device/device.h"
#include "engine/graphics/device/device_backend.h"
#include "engine/graphics/device/test_hooks.h"
#include "engine/graphics/picture_handles.h"
#include "tests/core/core_test_support.h"
#include "tests/graphics/pixel_support.h"

using namespace mirel;

namespace {

std::vector<std::string> LogLines() {
  return coretest::LogLinesWithoutStamps(coretest::ReadFileBytes(std::string(Config().log.directory) + "\\Log.txt"));
}

// Index of the first line that holds `text`, or -1.
int LineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

IDirect3D9* NoDirect3D() {
  return nullptr;
}

TEST(GraphicsStartup, DeviceThatCannotBeMadeFailsTheStartAndANormalStartFollows) {
  LogSetDirectory(coretest::MakeFolder("no_device").c_str());
  SetWindowedMode(1);
  TestHooks().createDirect3D = NoDirect3D;
  const int result = StartEngine();
  TestHooks().createDirect3D = nullptr;
  EXPECT_EQ(result, -1);

  // The failed start was undone.
  EXPECT_FALSE(Engine().started);
  EXPECT_EQ(FindWindowA(MAIN_WINDOW_CLASS, nullptr), nullptr);
  EXPECT_EQ(Backend().library, nullptr);
  EXPECT_EQ(Backend().direct3d, nullptr);
  EXPECT_EQ(Backend().device, nullptr);
  EXPECT_FALSE(Backend().initialised);

  // The log says why, right after the failing step.
  const std::vector<std::string> lines = LogLines();
  const int failed = LineWith(lines, "IDirect3D9 オブジェクトの取得に失敗しました");
  ASSERT_GE(failed, 0);
  ASSERT_LT(failed + 1, static_cast<int>(lines.size()));
  EXPECT_NE(
      lines[failed + 1].find("Direct3D9 の描画デバイスを用意できませんでした、描画ができないため初期化を中止します"),
      std::string::npos)
      << lines[failed + 1];

  LogSetDirectory(coretest::MakeFolder("after_no_device").c_str());
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_TRUE(Backend().hardwareInUse);
  EXPECT_NE(Backend().device, nullptr);
  EXPECT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(ShutdownEngine(), 0);
}

// The device objects are begun on a thread in COM's multithreaded apartment;
// a game whose thread is in a single-threaded one (the engine's COM set-up
// then fails) gets objects made on its own thread, and a working device.
TEST(GraphicsStartup, AStartFromASingleThreadedApartmentMakesItsOwnDeviceObjects) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  LogSetDirectory(coretest::MakeFolder("single_threaded_apartment").c_str());
  SetWindowedMode(1);
  ASSERT_EQ(StartEngine(), 0);
  EXPECT_NE(Backend().vblankObject, nullptr);
  EXPECT_NE(Backend().direct3dEx, nullptr);
  EXPECT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  EXPECT_EQ(ClearDrawTarget(), 0);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(ShutdownEngine(), 0);
  CoUninitialize();

  const std::vector<std::string> lines = LogLines();
  const int com = LineWith(lines, "ＣＯＭの初期化に失敗しました");
  const int directDraw = LineWith(lines, "初期化に成功しました");
  const int direct3d = LineWith(lines, "IDirect3D9Ex オブジェクトを取得します.... 成功");
  EXPECT_GE(com, 0);
  EXPECT_GT(directDraw, com);
  EXPECT_GT(direct3d, directDraw);
}

TEST(GraphicsStartup, LogOfAStartWithPictureLoadsHasNoBlankLine) {
  LogSetDirectory(coretest::MakeFolder("picture_log").c_str());
  SetWindowedMode(1);
  ASSERT_EQ(StartEngine(), 0);
  pixels::WriteBmp("startup_picture.bmp", 40, 30, [](int x, int y) { return static_cast<uint32_t>(x << 16 | y); });
  FILE* junk = std::fopen("startup_junk.bmp", "wb");
  ASSERT_NE(junk, nullptr);
  std::fputs("no picture decoder takes this", junk);
  std::fclose(junk);

  const int picture = LoadImageHandle("startup_picture.bmp");
  EXPECT_NE(picture, -1);
  EXPECT_EQ(LoadImageHandle("startup_missing.bmp"), -1);
  EXPECT_EQ(LoadImageHandle("startup_junk.bmp"), -1);
  int cells[2] = {-1, -1};
  EXPECT_EQ(LoadImageDivided("startup_missing.bmp", 2, 2, 1, 20, 30, cells), -1);
  DeleteImageHandle(picture);

  // Before shut-down: the memory report that ends the log has blank lines of its own.
  std::vector<std::string> lines = LogLines();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // after the last line feed
  EXPECT_GE(LineWith(lines, "右記のグラフィックファイルのロードに失敗しました"), 0);
  EXPECT_GE(LineWith(lines, "startup_missing.bmp"), 0);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_FALSE(lines[i].empty()) << "blank line after: " << (i > 0 ? lines[i - 1] : std::string());
  EXPECT_EQ(ShutdownEngine(), 0);
}

}  // namespace
