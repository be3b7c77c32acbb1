/*
 * Checks bullet and hotspot items, which show pictures from an image list, in saved records, HTML,
 * RTF and painting. One fixture owns the style, the document and the list, and Add puts an item
 * that uses the list into the document. Saved records name the list by its tag, so a load gets the
 * list back through the document's callback.
 */
#include "richtext/model/RFImageListItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/controls/ImgList.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class RFImageListItems : public ::testing::Test {
 protected:
  RFImageListItems() : style_(nullptr), doc_(&style_), list_(nullptr) {
    RFRegisterItemClasses();
    list_.SetWidth(4);
    list_.SetHeight(4);
    TBitmap strip;
    strip.SetSize(40, 4);
    list_.Add(&strip, nullptr);  // ten images
    // Records store this tag in place of the list. The callback below turns 3 back into list_ and
    // gives null for any other number.
    list_.SetTag(3);
    doc_.OnRFFImageListNeeded = [this](Integer n) { return n == 3 ? &list_ : nullptr; };
    doc_.RFFOptions = 0;
  }
  template <class T>
  T* Add(Integer index, Integer paraNo) {
    // The cast is unchecked, so T must match the style chosen here: anything but the bullet class
    // is created as a hotspot.
    auto* item = static_cast<T*>(CreateRichFlowItem(T::StaticClass() == TRFBulletItemInfo::StaticClass() ? rfsBullet
                                                                                                        : rfsHotspot,
                                                    &doc_));
    item->ImageList = &list_;
    item->ImageIndex = index;
    item->ParaNo = paraNo;
    doc_.AddItem("b", item);
    return item;
  }
  AnsiString Save() {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveRFFToStream(&st, nullptr));
    return st.DataString();
  }
  bool Load(const AnsiString& rff) {
    TStringStream st(rff);
    return doc_.LoadRFFFromStream(&st, nullptr);
  }
  TRFStyle style_;
  TRFDocument doc_;
  TImageList list_;
};

TEST_F(RFImageListItems, RecordsReadBackByteForByte) {
  Add<TRFBulletItemInfo>(2, 0)->Alt = "bullet";
  auto* hot = Add<TRFHotspotItemInfo>(1, -1);
  hot->HotImageIndex = 5;
  hot->NoHTMLImageSize = true;
  const AnsiString rff = Save();
  // The bullet's header says that 2 lines follow it and ends with list tag 3 and image 2. The
  // hotspot's ends with 3 1 5: the tag, the image and the hot image.
  EXPECT_EQ(rff, "-8 1 3\r\n"
                 "-6 2 0 0 0 0 3 2\r\n"
                 "b\r\n"
                 "alt=bullet\r\n"
                 "-4 2 -1 1 0 0 3 1 5\r\n"
                 "b\r\n"
                 "nohtmlsize=1\r\n");
  ASSERT_TRUE(Load(rff));
  ASSERT_EQ(doc_.ItemCount(), 2);
  EXPECT_EQ(static_cast<TRFBulletItemInfo*>(doc_.GetItem(0))->ImageList, &list_);
  EXPECT_EQ(static_cast<TRFHotspotItemInfo*>(doc_.GetItem(1))->HotImageIndex, 5);
  EXPECT_EQ(Save(), rff);
}

TEST_F(RFImageListItems, ImageIndexesFromFiles) {
  // The list has images 0 to 9, so 12 fails the load unless the option turns it into 0; the
  // warning is set either way. Each index is converted on its own: 7 with hot index 99 keeps 7 and
  // gets hot image 0. A header without its image index fails with no warning.
  struct Case {
    const char* header;
    TRFFOptions options;
    bool ok;
    TRFFWarnings warnings;
    Integer index, hot;
  } cases[] = {
      {"-6 1 0 0 0 0 3 12", 0, false, rffwInvalidImageIndex, 0, 0},
      {"-6 1 0 0 0 0 3 12", rffoConvLargeImageIdxToZero, true, rffwInvalidImageIndex, 0, 0},
      {"-4 1 0 0 0 0 3 7", 0, true, 0, 7, 7},  // no hot index: the same image
      {"-4 1 0 0 0 0 3 7 99", rffoConvLargeImageIdxToZero, true, rffwInvalidImageIndex, 7, 0},
      {"-6 1 0 0 0 0 3", 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    doc_.RFFOptions = c.options;
    ASSERT_EQ(Load(AnsiString("-8 1 3\r\n") + c.header + "\r\nb\r\n"), c.ok);
    EXPECT_EQ(doc_.RFFWarnings, c.warnings);
    if (!c.ok) continue;
    auto* item = static_cast<TRFBulletItemInfo*>(doc_.GetItem(0));
    EXPECT_EQ(item->ImageIndex, c.index);
    EXPECT_EQ(item->GetImageIndex(true), c.hot);
  }
}

TEST_F(RFImageListItems, HtmlSharesPictureFiles) {
  const AnsiString dir = AnsiString(::testing::TempDir()) + "rfbullets/";
  ForceDirectories(dir);
  // Files left by an earlier run would let the FileExists check below pass without an export.
  for (const char* stale : {"b1.bmp", "b2.bmp"}) DeleteFile(dir + stale);
  // Spacing 0 leaves out hspace and vspace, which the third item, with its spacing unchanged, does
  // write.
  Add<TRFBulletItemInfo>(2, 0)->Spacing = 0;
  Add<TRFBulletItemInfo>(2, -1)->Spacing = 0;
  auto* third = Add<TRFHotspotItemInfo>(3, -1);
  third->Alt = "a";
  TStringStream st;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&st, dir, "", rfsoOnlyBody | rfsoNoStyle0Tags | rfsoImageSizes, clNone, 0, 0,
                                    0, 0, "b"));
  EXPECT_EQ(st.DataString(), "<div><img width=4 height=4 src=\"b1.bmp\"><img width=4 height=4 src=\"b1.bmp\">"
                             "<img width=4 height=4  alt=\"a\" hspace=1 vspace=1 src=\"b2.bmp\"></div>\r\n");
  EXPECT_TRUE(FileExists(dir + "b2.bmp"));
  // the application's location is written as it is given
  doc_.OnHTMLSaveImage = [](int, AnsiString& location, bool& doDefault) {
    location = "100%.png";
    doDefault = false;
  };
  TStringStream again;
  // Without rfsoImageSizes the tag has no width or height, so the bare img tag can be searched
  // for.
  ASSERT_TRUE(doc_.SaveHTMLToStream(&again, dir, "", rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0));
  EXPECT_NE(again.DataString().find("<img src=\"100%.png\">"), AnsiString::npos);
}

TEST_F(RFImageListItems, RtfIsAlwaysHexadecimal) {
  TRFBulletItemInfo* item = Add<TRFBulletItemInfo>(1, 0);
  for (TRFRTFOptions options : {TRFRTFOptions{rfrtfSavePicturesBinary}, rfrtfSaveBitmapDefault | rfrtfSavePicturesBinary}) {
    doc_.RTFOptions = options;
    TStringStream st;
    item->SaveRTF(&st, &doc_, nullptr, 0, 15);
    const AnsiString rtf = st.DataString();
    EXPECT_EQ(rtf.find("\\bin"), AnsiString::npos) << rtf;
    EXPECT_EQ(rtf.substr(0, 6), "{\\pict");
    EXPECT_NE(rtf.find(options & rfrtfSaveBitmapDefault ? "\\dibitmap0\\wbmwidthbytes" : "\\wmetafile1\\picw4\\pich4 "),
              AnsiString::npos);
  }
  // One past the last of the ten images.
  item->ImageIndex = 10;
  TStringStream none;
  item->SaveRTF(&none, &doc_, nullptr, 0, 15);
  EXPECT_EQ(none.DataString(), "");
}

TEST_F(RFImageListItems, ASelectedImageIsHalfBlendedWithTheSelectionColour) {
  TImageList red(nullptr);
  red.SetWidth(4);
  red.SetHeight(4);
  TBitmap image;
  image.SetSize(4, 4);
  image.Canvas()->Brush()->SetColor(clRed);
  image.Canvas()->FillRect(Bounds(0, 0, 4, 4));
  red.Add(&image, nullptr);
  TRFBulletItemInfo* item = Add<TRFBulletItemInfo>(0, 0);
  item->ImageList = &red;
  style_.SelColor = clBlue;
  style_.InactiveSelColor = clLime;
  // TColor holds blue, green and red from the high byte down. Half of red 0x0000FF with half of
  // blue 0xFF0000 gives 7F in both bytes, since 255 / 2 is 127. Focus without selection changes
  // nothing.
  struct Case {
    TRFItemDrawStates state;
    TColor pixel;
  } cases[] = {{0, clRed},
               {rfidsControlFocused, clRed},
               {rfidsSelected | rfidsControlFocused, TColor(0x7F007F)},  // half red, half blue
               {rfidsSelected, TColor(0x007F7F)}};                       // half red, half lime
  for (Case c : cases) {
    TBitmap canvas;
    canvas.SetSize(12, 12);
    item->Paint(0, 0, nullptr, &style_, c.state, canvas.Canvas());
    // The image starts after the item's spacing, so 2 more pixels land inside its 4 by 4 area.
    EXPECT_EQ(canvas.Canvas()->Pixels(item->Spacing + 2, item->Spacing + 2), c.pixel) << c.state;
  }
}

}  // namespace
}  // namespace qz
