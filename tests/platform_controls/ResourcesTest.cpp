// Bitmaps compiled into the program, found by name.
#include "platform/controls/Forms.h"
#include "platform/controls/Resources.h"
#include "platform/gui/ImageCodecs.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

using ResourcesTest = ControlsTest;

TEST_F(ResourcesTest, ABitmapLoadsByNameInAnyLetterCase) {
  PixelBuffer pixels(3, 2, 0xFF102030);
  // Row 1 is the bottom row, so this is the bottom-left pixel. Magenta has equal red and blue
  // parts, so its value reads the same in the pixel buffer's order and in TColor's.
  pixels.at(0, 1) = 0xFFFF00FF;
  TBitmap source;
  source.FromPixels(pixels);
  TMemoryStream bmp;
  source.SaveToStream(&bmp);
  // Static storage keeps the bytes valid after the test ends, since the registration is handed a
  // bare pointer to them.
  static AnsiString bytes(static_cast<const char*>(bmp.Memory()), static_cast<std::size_t>(bmp.Size()));
  RegisterBinaryResource("TESTBMP1", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  TBitmap loaded;
  loaded.LoadFromResourceName(HInstance, "TestBmp1");
  EXPECT_EQ(loaded.Width(), 3);
  EXPECT_EQ(loaded.Height(), 2);
  EXPECT_EQ(loaded.Canvas()->Pixels(0, 1), static_cast<TColor>(0xFF00FF));
  EXPECT_EQ(loaded.TransparentColor(), static_cast<TColor>(0xFF00FF));  // the bottom-left pixel
  EXPECT_THROW(loaded.LoadFromResourceName(HInstance, "NOSUCHBMP"), EResNotFound);
  // The failed load leaves the earlier picture in place.
  EXPECT_EQ(loaded.Width(), 3);
}

}  // namespace
}  // namespace qz::ctltest
