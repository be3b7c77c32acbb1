// Pictures decoded from bytes.
#include "platform/gui/OlePicture.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

void Put(TBytes& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

// A 2 x 2 icon of 32 bits whose pixels are all `argb`.
TBytes Icon(std::uint32_t argb) {
  TBytes out;
  Put(out, 0, 2), Put(out, 1, 2), Put(out, 1, 2);                  // ICONDIR
  Put(out, 0x0202, 2), Put(out, 0, 2), Put(out, 1, 2), Put(out, 32, 2);
  Put(out, 40 + 16 + 8, 4), Put(out, 22, 4);                       // size and offset of the image
  Put(out, 40, 4), Put(out, 2, 4), Put(out, 4, 4), Put(out, 1, 2), Put(out, 32, 2);
  for (int i = 0; i < 6; ++i) Put(out, 0, 4);
  for (int i = 0; i < 4; ++i) Put(out, argb, 4);
  Put(out, 0, 4), Put(out, 0, 4);  // AND mask: two rows of 4 bytes
  return out;
}

TEST(OlePicture, ReadsBitmapsJpegAndIconsAndNothingElse) {
  struct Case {
    const char* name;
    TBytes bytes;
    int width;
  } cases[] = {
      {"bmp", WriteBmp(PixelBuffer(96, 3, 0xFF102030)), 96},
      {"jpeg", WriteJpeg(PixelBuffer(10, 4, 0xFF102030)), 10},
      {"ico", Icon(0xFF0000FF), 2},
  };
  for (const Case& c : cases) {
    auto picture = OleLoadPicture(c.bytes.data(), c.bytes.size());
    ASSERT_NE(picture, nullptr) << c.name;
    EXPECT_EQ(picture->Pixels().width, c.width) << c.name;
    EXPECT_EQ(picture->Width(), c.width * 2540 / 96 + (c.width * 2540 % 96 >= 48)) << c.name;
  }
  EXPECT_EQ(OleLoadPicture(cases[0].bytes.data(), cases[0].bytes.size())->Width(), 2540);
  EXPECT_EQ(OleLoadPicture(cases[2].bytes.data(), cases[2].bytes.size())->Pixels().at(0, 0), 0xFF0000FFu);

  const TBytes png = WritePng(PixelBuffer(2, 2));
  const TBytes cut(cases[1].bytes.begin(), cases[1].bytes.begin() + 20);
  for (const TBytes& bad : {png, cut, TBytes{'G', 'I', 'F', '8'}, TBytes{}})
    EXPECT_EQ(OleLoadPicture(bad.data(), bad.size()), nullptr);
}

// A 1 x 1 GIF whose image descriptor claims width x height.
TBytes Gif(std::uint32_t width, std::uint32_t height) {
  TBytes out{'G', 'I', 'F', '8', '9', 'a'};
  Put(out, 1, 2), Put(out, 1, 2), Put(out, 0x80, 1), Put(out, 0, 2);  // screen, a table of two colours
  Put(out, 0xFFFFFF, 3), Put(out, 0, 3);
  Put(out, 0x2C, 1), Put(out, 0, 4), Put(out, width, 2), Put(out, height, 2), Put(out, 0, 1);
  for (Byte b : {2, 2, 0x44, 1, 0, 0x3B}) out.push_back(b);
  return out;
}

TEST(OlePicture, RefusesPicturesThatClaimMorePixelsThanTheLimit) {
  const TBytes small = Gif(1, 1), huge = Gif(65535, 65535), wide = Gif(65535, 1025);
  ASSERT_NE(OleLoadPicture(small.data(), small.size()), nullptr);
  EXPECT_EQ(OleLoadPicture(huge.data(), huge.size()), nullptr);
  EXPECT_EQ(OleLoadPicture(wide.data(), wide.size()), nullptr);  // 256 MiB and a bit
}

}  // namespace
}  // namespace qz
