// The vertices DrawImage, DrawImageRotated and DrawImageRect put into the batch.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/graphics_without_device/geometry_support.h"
#include "engine/graphics/device/format_table.h"
#include "engine/graphics/draw_picture.h"

using namespace mirel;

namespace {

// Builds image records that have no real textures, appends them to the vertex batch, flushes it
// and checks the vertices the recorder received. Appended vertices stay pending until a flush, so
// a test must flush before it reads Last(). Many expected positions end in .5 because Direct3D 9
// puts pixel centres on whole coordinates, which makes pixel edges fall halfway between. The
// texture plan tests at the end call the planning functions directly and need no batch.
struct Corner {
  float x, y;
};

// The six vertices of a quad come as corners 0, 1, 2, 3, 2, 1.
void ExpectQuad(const Vertex2DTextured* v, Corner c0, Corner c1, Corner c2, Corner c3) {
  // Two triangles, 0-1-2 and 3-2-1, share the edge between corners 1 and 2. Corner 0 is top left,
  // 1 top right, 2 bottom left and 3 bottom right.
  const Corner expected[6] = {c0, c1, c2, c3, c2, c1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << "vertex " << i;
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << "vertex " << i;
  }
}

TEST_F(GeometryTest, DrawImageOfACellPutsTexelCentresOnPixelCentres) {
  ImageHandleRecord* cell = fake.Make(192, 192, 4096, 48, 48, 48, 48);
  ASSERT_EQ(AppendImage(cell, 10, 20, 1), 0);
  Flush();
  ASSERT_EQ(recorder.submissions.size(), 1u);
  const Submission& s = Last();
  EXPECT_EQ(s.primitive, D3DPT_TRIANGLELIST);
  EXPECT_EQ(s.primitiveCount, 2);
  ASSERT_EQ(s.textured.size(), 6u);
  // Left is 10 - 0.5 = 9.5 and right 9.5 + 48 = 57.5; top is 20 - 0.5 = 19.5 and bottom 67.5.
  ExpectQuad(s.textured.data(), {9.5f, 19.5f}, {57.5f, 19.5f}, {9.5f, 67.5f}, {57.5f, 67.5f});
  // The cell at (48, 48) of a 256 × 256 texture.
  EXPECT_FLOAT_EQ(s.textured[0].u, 48.0f / 256);
  EXPECT_FLOAT_EQ(s.textured[3].v, 96.0f / 256);
  // Every vertex carries the colour and DrawZ.
  for (const auto& v : s.textured) {
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.z, 0.2f);
    EXPECT_FLOAT_EQ(v.rhw, 1.0f);
  }
}

// Expected corners for an unrotated draw. Two opposite corners are enough, as the test derives the
// other two from them.
struct RotatedCase {
  const char* name;
  int width, height, x, y;
  double scale;
  Corner topLeft, bottomRight;
};

class RotatedCorners : public GeometryTest, public ::testing::WithParamInterface<RotatedCase> {};

TEST_P(RotatedCorners, CentreAndPositionFollowTheSizes) {
  const RotatedCase& c = GetParam();
  ImageHandleRecord* image = fake.Make(c.width, c.height);
  ASSERT_EQ(AppendImageRotated(image, c.x, c.y, c.scale, 0.0, 1, 0), 0);
  Flush();
  ASSERT_EQ(Last().textured.size(), 6u);
  const Vertex2DTextured* v = Last().textured.data();
  ExpectQuad(v, c.topLeft, {c.bottomRight.x, c.topLeft.y}, {c.topLeft.x, c.bottomRight.y}, c.bottomRight);
}

// Right is always left plus width * scale. A 5 pixel side at 10 runs from 7.5 to 12.5, pixels 8 to
// 12 with 10 in the middle. With both sides even, 96 at 100 starts at 100 - 48 - 0.5 = 51.5. When
// only one side is even, that side sits one pixel further on: 4 at 10 covers pixels 9 to 12, not 8
// to 11.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RotatedCorners,
    ::testing::Values(RotatedCase{"even_scale1", 96, 96, 100, 100, 1.0, {51.5f, 51.5f}, {147.5f, 147.5f}},
                      RotatedCase{"odd_scale1", 5, 5, 10, 10, 1.0, {7.5f, 7.5f}, {12.5f, 12.5f}},
                      // Odd width, even height: X = x, Y = y, centre 2.5 and 2 − 0.5.
                      RotatedCase{"odd_even", 5, 4, 10, 10, 1.0, {7.5f, 8.5f}, {12.5f, 12.5f}},
                      RotatedCase{"even_odd", 4, 5, 10, 10, 1.0, {8.5f, 7.5f}, {12.5f, 12.5f}},
                      RotatedCase{"scale3", 48, 48, 280, 300, 3.0, {207.5f, 227.5f}, {351.5f, 371.5f}},
                      RotatedCase{"odd_scale2", 5, 5, 10, 10, 2.0, {4.5f, 4.5f}, {14.5f, 14.5f}}),
    [](const ::testing::TestParamInfo<RotatedCase>& info) { return info.param.name; });

// The angle is 0, so the exchange of left and right comes from the mirroring alone. Positions swap
// while each corner keeps its texture coordinate.
TEST_F(GeometryTest, TurnMirrorsBeforeRotating) {
  ImageHandleRecord* image = fake.Make(96, 96);
  ASSERT_EQ(AppendImageRotated(image, 100, 100, 1.0, 0.0, 1, 1), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  // Corner 0 (u 0) lands on the right.
  EXPECT_FLOAT_EQ(v[0].x, 147.5f);
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[1].x, 51.5f);
}

TEST_F(GeometryTest, QuarterTurnOfAnOddPictureStaysOnThePixelGrid) {
  ImageHandleRecord* image = fake.Make(5, 5);
  ASSERT_EQ(AppendImageRotated(image, 10, 10, 3.0, 1.5707963267948966, 1, 0), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  // Three times 5 pixels turned by 90° about 9.5: without snapping the
  // corners would lie on pixel centres and every texel straddle two pixels.
  for (int i = 0; i < 6; ++i) {
    // Unsnapped, the corners would be 9.5 - 7.5 = 2 and 9.5 + 7.5 = 17, with no fraction. The
    // tolerance covers the rounding of sine and cosine at a quarter turn.
    EXPECT_NEAR(v[i].x - std::floor(v[i].x), 0.5, 0.001) << i;
    EXPECT_NEAR(v[i].y - std::floor(v[i].y), 0.5, 0.001) << i;
  }
}

// The refusal leaves nothing pending, so even an explicit flush hands nothing to the recorder.
TEST_F(GeometryTest, ZeroScaleDrawsNothing) {
  ImageHandleRecord* image = fake.Make(16, 16);
  EXPECT_EQ(AppendImageRotated(image, 10, 10, 0.0, 0.0, 1, 0), -1);
  Flush();
  EXPECT_TRUE(recorder.submissions.empty());
}

TEST_F(GeometryTest, PictureHalfOutsideOnTheLeftIsClippedWithItsTextureCoordinates) {
  ImageHandleRecord* image = fake.Make(64, 32);  // one 64 × 32 texture
  ASSERT_EQ(SetClipArea(20, 0, 640, 480), 0);
  ASSERT_EQ(AppendImage(image, 4, 10, 1), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  EXPECT_FLOAT_EQ(v[0].x, 20.0f);
  // The picture starts at 4 - 0.5 = 3.5 and is cut at 20, so 16.5 of its 64 texels are skipped.
  // Moving x without u would squeeze the picture instead of cutting it.
  EXPECT_FLOAT_EQ(v[0].u, (20.0f - 3.5f) / 64);
  EXPECT_FLOAT_EQ(v[2].x, 20.0f);
  EXPECT_FLOAT_EQ(v[1].x, 67.5f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
}

TEST_F(GeometryTest, WhollyOutsidePictureLeavesNothingVisible) {
  ImageHandleRecord* image = fake.Make(16, 16);
  // Being out of sight is not an error: the call succeeds and six vertices still reach the batch.
  // Both side edges are clamped to x 0, so the triangles have no area.
  ASSERT_EQ(AppendImage(image, -100, 10, 1), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i].x, 0.0f);
}

TEST_F(GeometryTest, The390thQuadOfOneTextureFlushesBeforeItIsAppended) {
  ImageHandleRecord* image = fake.Make(8, 8);
  // Quads of one texture collect without a draw: 389 * 6 = 2334 vertices are pending after this
  // loop. The next quad would make 2340, so the batch is submitted first and that quad opens a new
  // one.
  for (int i = 0; i < 389; ++i) AppendImage(image, i % 600, 10, 1);
  EXPECT_TRUE(recorder.submissions.empty());
  AppendImage(image, 0, 20, 1);
  ASSERT_EQ(recorder.submissions.size(), 1u);
  EXPECT_EQ(recorder.submissions[0].textured.size(), 389u * 6);
  EXPECT_EQ(recorder.submissions[0].primitiveCount, 389 * 2);
  Flush();
  ASSERT_EQ(recorder.submissions.size(), 2u);
  EXPECT_EQ(recorder.submissions[1].textured.size(), 6u);
  // Only the last quad was placed at y 20, so 19.5 proves that it is the one in the second
  // submission.
  EXPECT_FLOAT_EQ(recorder.submissions[1].textured[0].y, 19.5f);
}

TEST_F(GeometryTest, PicturesOfSeveralTexturesDrawEveryPiece) {
  ImageHandleRecord* image = fake.Make(320, 100, 256);  // 256 + 64 wide
  ASSERT_EQ(image->pieceCount, 2);
  ASSERT_EQ(AppendImage(image, 0, 0, 0), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  ASSERT_EQ(Last().textured.size(), 12u);
  // Vertices 0 to 5 belong to the first piece and 6 to 11 to the second. Both have the seam at 256
  // - 0.5 = 255.5, so no gap or overlap appears between them.
  EXPECT_FLOAT_EQ(v[1].x, 255.5f);
  EXPECT_FLOAT_EQ(v[6].x, 255.5f);
  EXPECT_FLOAT_EQ(v[7].x, 319.5f);
  EXPECT_FLOAT_EQ(v[7].u, 1.0f);
}

TEST_F(GeometryTest, DrawImageRectNarrowsTheClipAreaAndRestoresIt) {
  ImageHandleRecord* image = fake.Make(64, 12);
  const ClipArea before = DrawState().clipArea;
  ASSERT_EQ(AppendImageRect(image, 100, 50, 16, 0, 8, 12, 1, 0), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  EXPECT_FLOAT_EQ(v[0].x, 100.0f);
  EXPECT_FLOAT_EQ(v[1].x, 108.0f);
  // The whole picture is placed with source column 16 at x 100, its left edge at 100 - 16 - 0.5 =
  // 83.5, and is then cut to 100..108. That gives u (100 - 83.5) / 64 on the left and (108 - 83.5)
  // / 64 on the right.
  EXPECT_FLOAT_EQ(v[0].u, 16.5f / 64);
  EXPECT_FLOAT_EQ(v[1].u, 24.5f / 64);
  EXPECT_EQ(std::memcmp(&DrawState().clipArea, &before, sizeof(before)), 0);
}

TEST_F(GeometryTest, DrawImageRectWithoutWidthIsRefusedAndKeepsTheClipArea) {
  ImageHandleRecord* image = fake.Make(64, 12);
  // An area unlike the one set at start, so a refused call that reset the clip area instead of
  // keeping it would be noticed.
  SetClipArea(10, 10, 200, 200);
  const ClipArea before = DrawState().clipArea;
  EXPECT_EQ(AppendImageRect(image, 100, 50, 16, 0, 0, 12, 1, 0), -1);
  EXPECT_EQ(DrawImageRect(100, 50, 16, 0, 0, 12, 0, 1, 0), -1);
  EXPECT_EQ(std::memcmp(&DrawState().clipArea, &before, sizeof(before)), 0);
}

TEST_F(GeometryTest, DrawImageRectTurnedShowsTheSourceColumnAtTheRightEnd) {
  ImageHandleRecord* image = fake.Make(64, 12);
  ASSERT_EQ(AppendImageRect(image, 100, 50, 16, 0, 8, 12, 1, 1), 0);
  Flush();
  const Vertex2DTextured* v = Last().textured.data();
  // Mirrored: u falls from left to right, pixel 100 shows texel 23 and
  // pixel 107 texel 16 (u at pixel centres 23.5 / 64 .. 16.5 / 64).
  EXPECT_FLOAT_EQ(v[0].x, 100.0f);
  EXPECT_FLOAT_EQ(v[1].x, 108.0f);
  EXPECT_NEAR(v[0].u, 24.0f / 64 - 0.5f / 64, 1e-6);
  // Eight pixels lower u by 8 / 64, from 23.5 / 64 to 15.5 / 64. The right edge lies on the centre
  // of pixel 108, which the top-left fill rule leaves out.
  EXPECT_NEAR(v[1].u, 15.5f / 64, 1e-6);
}

TEST_F(GeometryTest, BrightnessAndBlendParameterMakeTheVertexColour) {
  ImageHandleRecord* image = fake.Make(8, 8);
  SetDrawBrightness(255, 128, 0);
  SetBlendMode(1, 300);
  EXPECT_EQ(DrawState().blendParam, 255);
  SetBlendMode(1, -5);
  EXPECT_EQ(DrawState().blendParam, 0);
  SetBlendMode(1, 128);
  AppendImage(image, 0, 0, 1);
  Flush();
  // The blend parameter 128 is the top byte 0x80, followed by brightness 255, 128, 0 as FF, 80,
  // 00. The out-of-range values 300 and -5 were limited to 255 and 0 above.
  for (const auto& v : Last().textured) EXPECT_EQ(v.color, 0x80FF8000u);
}

TEST_F(GeometryTest, EmptyClipAreaSuspendsDrawing) {
  // Left equals right, so the area has no width although its height is 100. The next area with a
  // real size lifts the suspension.
  SetClipArea(100, 100, 100, 200);
  EXPECT_TRUE(DrawState().drawingSuspended);
  SetClipArea(0, 0, 640, 480);
  EXPECT_FALSE(DrawState().drawingSuspended);
}

// A length within the maximum is rounded up to one power of two. Beyond it, full-size pieces come
// first and the rest follows: 5000 leaves 904, rounded up to 1024, while 300 at a maximum of 256
// leaves 44, cut exactly into 32, 8 and 4. Length 0 still gives one piece of size 1.
TEST(TexturePlan, SizesArePowersOfTwoCutAtTheMaximum) {
  struct Case {
    int maximum, length;
    std::vector<int> sizes;
  } cases[] = {
      {4096, 640, {1024}},   {4096, 480, {512}},   {4096, 5000, {4096, 1024}}, {4096, 1, {1}},
      {4096, 0, {1}},        {4096, 48, {64}},     {4096, 64, {64}},           {256, 300, {256, 32, 8, 4}},
      {256, 320, {256, 64}}, {4096, 4096, {4096}}, {256, 512, {256, 256}},
  };
  for (const Case& c : cases) {
    int sizes[TEXTURE_PLAN_MAX];
    const int count = PlanTextureSizes(c.maximum, c.length, sizes, TEXTURE_PLAN_MAX);
    EXPECT_EQ(std::vector<int>(sizes, sizes + count), c.sizes) << c.maximum << " " << c.length;
    int total = 0;
    for (int i = 0; i < count; ++i) total += sizes[i];
    // Padding beyond the length is allowed, but the pieces must never cover less than it.
    EXPECT_GE(total, c.length);
  }
}

TEST(TexturePlan, SquareOnlyDevicesCutPiecesIntoSquares) {
  TexturePiece pieces[8];
  // Height 300 needs 512, and width 1000 rounds up to 1024, which is cut into two squares of 512.
  // The second one uses only 488 by 300 of its area.
  ASSERT_EQ(PlanTexturePieces(4096, true, 1000, 300, pieces, 8), 2);
  EXPECT_EQ(pieces[0].width, 512);
  EXPECT_EQ(pieces[0].height, 512);
  EXPECT_EQ(pieces[1].x, 512);
  EXPECT_EQ(pieces[1].usedWidth, 1000 - 512);
  EXPECT_EQ(pieces[1].usedHeight, 300);
}

TEST(TexturePlan, APictureOf640By480IsOneTextureOf1024By512) {
  FakeImage fake;
  ImageHandleRecord* image = fake.Make(640, 480, 16384);
  ASSERT_EQ(image->textures->pieceCount, 1);
  EXPECT_EQ(image->textures->pieces[0].width, 1024);
  EXPECT_EQ(image->textures->pieces[0].height, 512);
  // Vertex 3 is the bottom right corner. Its coordinates stop at 0.625 and 0.9375, where the
  // picture ends, so the padding of the texture is not drawn.
  EXPECT_FLOAT_EQ(image->pieces[0].vertices[3].u, 640.0f / 1024);
  EXPECT_FLOAT_EQ(image->pieces[0].vertices[3].v, 480.0f / 512);
}

TEST(TexturePlan, FormatSlotsFollowTheRequest) {
  TextureFormatRequest r = {};
  r.alpha = 1, r.colorDepth = 32;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_ALPHA32);
  r = {};
  r.alphaTest = 1, r.colorDepth = 32;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_ALPHA_TEST32);
  // The request is not cleared here: the alpha test stays set and only the depth changes.
  r.colorDepth = 16;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_ALPHA_TEST16);
  r = {};
  r.dxtKind = 5;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_DXT5);
  r = {};
  r.colorDepth = 16;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_COLOR16);
  r = {};
  // No colour depth is given, and a render target with alpha still gets the 32-bit slot.
  r.renderTarget = 1, r.alpha = 1;
  EXPECT_EQ(TextureFormatSlotFor(r), SLOT_TARGET_ALPHA32);
}

}  // namespace
