/*
 * Checks that picture items survive saving and loading as RFF and that they come out as the
 * expected HTML and RTF. A fixture holds one style and one document; tests add bitmaps through
 * AddPicture and compare the strings returned by Save, Html and Rtf with literal text. Round trips
 * load the saved string into a second document and save that again. The RFF and RTF options are
 * state of the document, so they must be set before the call they are meant for, and they stay set
 * afterwards.
 */
#include "richtext/model/RFGraphicItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace std::string_literals;

// The caller owns the result. The 24-bit format is fixed because RtfPictures counts on three bytes
// a pixel.
TBitmap* NewBitmap(int w, int h, TColor color = clRed) {
  auto* b = new TBitmap;
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// substr cuts the length to what is there, so a text shorter than the prefix compares unequal
// instead of throwing.
bool StartsStr(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }

// Turns a graphic into text so that two objects can be compared by content.
AnsiString Hex(TGraphic* g) {
  AnsiString hex;
  RFGraphicToHex(g, hex);
  return hex;
}

class RFGraphicItems : public ::testing::Test {
 protected:
  RFGraphicItems() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    // Makes Save write the picture data itself; a test that wants records without it sets the
    // options to 0.
    doc_.RFFOptions = rffoSavePicturesBody;
  }
  // The returned pointer stays usable after AddItem, and the tests change the item through it. A
  // paraNo of -1 keeps the picture in the current paragraph.
  TRFGraphicItemInfo* AddPicture(TGraphic* g, Integer paraNo = 0) {
    TRFGraphicItemInfo* item = TRFGraphicItemInfo::CreateWithPicture(g, 0);
    item->ParaNo = paraNo;
    doc_.AddItem("pic", item);
    return item;
  }
  AnsiString Save() {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveRFFToStream(&st, nullptr));
    return st.DataString();
  }
  bool Load(TRFDocument& doc, const AnsiString& rff) {
    TStringStream st(rff);
    return doc.LoadRFFFromStream(&st, nullptr);
  }
  // The two added options leave out the page frame and the tags of text style 0, so expected
  // strings hold little more than the div.
  AnsiString Html(TRFHTMLSaveOptions options) {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveHTMLToStream(&st, "", "", options | rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0));
    return st.DataString();
  }
  // Writes the one item without a document header around it. The 15 scales pixels to the goal
  // sizes: a width of 100 gives picwgoal1500.
  AnsiString Rtf(TRFGraphicItemInfo* item, TRFRTFOptions options) {
    doc_.RTFOptions = options;
    TStringStream st;
    item->SaveRTF(&st, &doc_, nullptr, 0, 15);
    return st.DataString();
  }
  TRFStyle style_;
  TRFDocument doc_;
};

TEST_F(RFGraphicItems, RecordWithPictureAndPropertiesReadsBackByteForByte) {
  TRFGraphicItemInfo* item = AddPicture(NewBitmap(2, 1));
  item->ImageWidth = 40;
  item->Resizable = false;
  // Holds an equals sign and a line break, both awkward in a record of name=value lines. The break
  // is stored as the bytes 1 and 2, and the value starts after the first equals sign.
  item->Alt = "a=b\r\n";
  item->FileName = "c:\\p.bmp";
  item->Hint = "h";
  item->Spacing = 3;
  auto* bitmap = static_cast<TBitmap*>(item->Image.get());
  bitmap->SetTransparent(true);
  bitmap->SetTransparentMode(tmFixed);
  bitmap->SetTransparentColor(clRed);
  const AnsiString bitmapHex = Hex(bitmap);
  // The 12 after -3 is the number of lines that follow: name, class, nine properties and the data.
  // Properties left at their defaults are not written, and clRed comes out as 255 because red is
  // the low byte of a TColor.
  EXPECT_EQ(Save(), "-8 1 3\r\n"
                    "-3 12 0 0 0 0 0\r\n"
                    "pic\r\n"
                    "TBitmap\r\n"
                    "hint=h\r\n"
                    "spacing=3\r\n"
                    "resizable=0\r\n"
                    "width=40\r\n"
                    "transparent=1\r\n"
                    "tmode=1\r\n"
                    "tcolor=255\r\n"
                    "filename=c:\\p.bmp\r\n"
                    "alt=a=b\x01\x02\r\n" +
                        bitmapHex + "\r\n");
  // The literal above covers the hexadecimal form; the binary form is checked by the round trip
  // alone.
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(rffoSavePicturesBody | binary);
    const AnsiString rff = Save();
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    copy.RFFOptions = doc_.RFFOptions;
    ASSERT_TRUE(Load(copy, rff)) << binary;
    // The cast gives null for an item of another class, and the assertion then stops the test
    // before the pointer is used.
    auto* read = dynamic_cast<TRFGraphicItemInfo*>(copy.GetItem(0));
    ASSERT_TRUE(read && read->Image);
    EXPECT_EQ(read->ItemText, "pic");
    EXPECT_EQ(read->Alt, "a=b\r\n");
    EXPECT_EQ(read->FileName, "c:\\p.bmp");
    EXPECT_EQ(Hex(read->Image.get()), bitmapHex);
    TStringStream again;
    ASSERT_TRUE(copy.SaveRFFToStream(&again, nullptr));
    EXPECT_EQ(again.DataString(), rff) << binary;
  }
}

TEST_F(RFGraphicItems, PicturesWithoutBodyAreAskedForByNameThenFileName) {
  TRFGraphicItemInfo* item = AddPicture(NewBitmap(1, 1));
  item->FileName = "f.bmp";
  doc_.RFFOptions = 0;
  const AnsiString rff = Save();
  // With no body there is no class line and no data, so the count is 2, the name and the file
  // name. The third number after the count turns from 0 to 1.
  EXPECT_EQ(rff, "-8 1 3\r\n-3 2 0 0 1 0 0\r\npic\r\nfilename=f.bmp\r\n");
  std::vector<AnsiString> asked;
  TRFDocument copy(&style_);
  // Returning null for the item's name makes the reader ask again with the file name.
  copy.OnRFFPictureNeeded = [&](const AnsiString& name, const TRFTag&) -> TGraphic* {
    asked.push_back(name);
    return name == "f.bmp" ? NewBitmap(3, 3) : nullptr;
  };
  ASSERT_TRUE(Load(copy, rff));
  EXPECT_EQ(asked, (std::vector<AnsiString>{"pic", "f.bmp"}));
  // The bitmap's 3 pixels plus the default spacing of 1 on both sides.
  EXPECT_EQ(static_cast<TRFGraphicItemInfo*>(copy.GetItem(0))->GetWidth(), 5);
}

TEST_F(RFGraphicItems, BadPictureRecords) {
  // Registered so that the class lookup succeeds and the record is turned down for not being a
  // graphic.
  RegisterClasses({TStringList::StaticClass()});
  struct Case {
    // A std::string because the binary case contains zero bytes. Its length field says 16 while
    // only two bytes follow.
    std::string record;
    TRFFOptions options;
    bool ok;
    TRFFWarnings warnings;
    int items;
  } cases[] = {
      {"-3 3 0 0 0 0 0\r\np\r\nTNoSuchGraphic\r\n00\r\n", 0, false, rffwUnknownPicFormat, 0},
      {"-3 3 0 0 0 0 0\r\np\r\nTNoSuchGraphic\r\n00\r\n", rffoIgnoreUnknownPicFmt, true, rffwUnknownPicFormat, 0},
      // a class that is no graphic counts as unknown
      {"-3 3 0 0 0 0 0\r\np\r\nTStringList\r\n00\r\n", 0, false, rffwUnknownPicFormat, 0},
      // data the class cannot read: the invalid picture stands in
      {"-3 3 0 0 0 0 0\r\np\r\nTBitmap\r\n0102\r\n", 0, true, rffwInvalidPicture, 1},
      // malformed hexadecimal fails the record
      {"-3 3 0 0 0 0 0\r\np\r\nTBitmap\r\nXY\r\n", 0, false, 0, 0},
      // a binary block past the end
      {"-3 3 0 0 2 0 0\r\np\r\nTBitmap\r\n\x10\0\0\0ab"s, 0, false, 0, 0},
  };
  // One document serves all cases. The fourth leaves an item behind and the fifth expects none, so
  // a load that fails must also have dropped the earlier content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    doc_.RFFOptions = c.options;
    EXPECT_EQ(Load(doc_, "-8 1 3\r\n" + c.record), c.ok);
    EXPECT_EQ(doc_.RFFWarnings, c.warnings);
    EXPECT_EQ(doc_.ItemCount(), c.items);
  }
  ASSERT_EQ(doc_.ItemCount(), 0);
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n-3 3 0 0 0 0 0\r\np\r\nTBitmap\r\n0102\r\n"));
  EXPECT_EQ(Hex(static_cast<TRFGraphicItemInfo*>(doc_.GetItem(0))->Image.get()),
            Hex(style_.InvalidPicture()->Graphic()));
}

TEST_F(RFGraphicItems, AssignAndQueries) {
  TRFGraphicItemInfo source;
  source.Image.reset(NewBitmap(32, 16));
  // A set ImageWidth replaces the bitmap's own width: 64 plus spacing on both sides is 66. Back at
  // 0, the natural 32 counts and gives 34.
  source.ImageWidth = 64;
  source.Alt = "alt";
  source.FileName = "f";
  source.Interval = 5;
  EXPECT_EQ(source.GetWidth(), 66);
  source.ImageWidth = 0;
  EXPECT_EQ(source.GetWidth(), 34);
  TRFHotGraphicItemInfo target;
  // Differs from the source's 5 to show that assigning from a plain picture to a hot one leaves
  // Interval alone.
  target.Interval = 9;
  target.AssignItem(source);
  EXPECT_EQ(target.Alt, "alt");
  EXPECT_EQ(target.FileName, "f");
  EXPECT_EQ(target.Interval, 9);
  ASSERT_TRUE(target.Image);
  // The target must hold a picture of its own, since each item frees its image.
  EXPECT_NE(target.Image.get(), source.Image.get());
  EXPECT_EQ(target.Image->Width(), 32);
  EXPECT_TRUE(target.QueryBoolInContext(2, &style_));
  EXPECT_FALSE(source.QueryBoolInContext(2, &style_));
  EXPECT_TRUE(source.QueryBool(7));
  source.Image.reset(new TIcon);
  EXPECT_FALSE(source.QueryBool(7));
  EXPECT_FALSE(source.SetExtraIntProperty(rfepTransparent, 1));  // not a bitmap
}

TEST_F(RFGraphicItems, Html) {
  TRFGraphicItemInfo* item = AddPicture(NewBitmap(4, 2));
  item->Alt = "x\"y";
  item->Hint = "t\"<";
  item->VAlign = 1;
  // Lies in the folder passed to the save below, so the location is expected without that folder.
  item->FileName = "/pics/a&b.png";
  std::vector<int> asked;
  doc_.OnHTMLSaveImage = [&](int itemNo, AnsiString& location, bool& doDefault) {
    asked.push_back(itemNo);
    // The event sees the raw name; the ampersand is escaped only when src is written.
    EXPECT_EQ(location, "a&b.png");
    doDefault = true;
  };
  TStringStream st;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&st, "/pics/", "", rfsoOnlyBody | rfsoNoStyle0Tags | rfsoImageBorders |
                                                           rfsoImageSizes | rfsoUseItemImageFileNames,
                                    clNone, 0, 0, 0, 0));
  // The two attributes treat a double quote differently: alt turns it into an entity, title into a
  // single quote.
  EXPECT_EQ(st.DataString(), "<div><img align=middle border=0 width=4 height=2 alt=\"x&quot;y\" hspace=1 vspace=1 "
                             "title=\"t'&lt;\" src=\"a&amp;b.png\"></div>\r\n");
  EXPECT_EQ(asked, std::vector<int>{0});
  // no alt without one unless CSS; an event may turn the picture off
  item->Alt.clear();
  item->Hint.clear();
  item->Spacing = 0;
  // With doDefault false the location given here is used, its backslash turned into a slash.
  doc_.OnHTMLSaveImage = [](int, AnsiString& location, bool& doDefault) {
    location = "my\\pic.gif";
    doDefault = false;
  };
  EXPECT_EQ(Html(rfsoXHTML), "<div><img align=\"middle\" src=\"my/pic.gif\" /></div>\r\n");
  doc_.OnHTMLSaveImage = [](int, AnsiString& location, bool& doDefault) {
    location.clear();
    doDefault = false;
  };
  // An empty location with doDefault false drops the whole img element, and only the empty
  // paragraph is left.
  EXPECT_EQ(Html(0), "<div></div>\r\n");
}

TEST_F(RFGraphicItems, HtmlSavesPictureFiles) {
  const AnsiString dir = AnsiString(::testing::TempDir()) + "rfgraphic-pictures/";
  ForceDirectories(dir);
  // A leftover file would push the numbering on and break the expected names.
  for (const char* stale : {"img1.bmp", "img2.bmp"}) DeleteFile(dir + stale);
  AddPicture(NewBitmap(2, 2))->Spacing = 0;
  // The -1 puts the second picture in the first one's paragraph, hence a single div.
  AddPicture(NewBitmap(2, 2), -1)->Spacing = 0;
  TStringStream st;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&st, dir, "", rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0, "img"));
  EXPECT_EQ(st.DataString(), "<div><img src=\"img1.bmp\"><img src=\"img2.bmp\"></div>\r\n");
  TBitmap read;
  read.LoadFromFile(dir + "img2.bmp");
  EXPECT_EQ(read.Width(), 2);
}

TEST_F(RFGraphicItems, RtfPictures) {
  TRFGraphicItemInfo* item = AddPicture(NewBitmap(100, 50));
  item->ImageWidth = 200;
  const AnsiString rtf = Rtf(item, 0);
  // 200 over a natural 100 is a scale of 200 percent. A row takes 300 bytes at three a pixel, and
  // the data starts with the header size 40, little-endian 28000000.
  EXPECT_TRUE(StartsStr("{\\pict\\picscalex200\\dibitmap0\\wbmwidthbytes300\\picw100\\pich50\\picwgoal1500"
                        "\\pichgoal750 28000000",
                        rtf))
      << rtf.substr(0, 120);
  EXPECT_EQ(rtf.back(), '}');
  EXPECT_TRUE(StartsStr("{\\pict\\picscalex200\\pngblip\\picw100\\pich50 {\\bin",
                        Rtf(item, rfrtfPNGInsteadOfBitmap | rfrtfSavePicturesBinary)));
  // an enhanced metafile written as WMF; a JPEG as JPEG or converted
  auto* emf = new TMetafile;
  emf->SetWidth(10);
  emf->SetHeight(10);
  { TMetafileCanvas canvas(emf, nullptr); canvas.FillRect(Rect(0, 0, 10, 10)); }
  // The canvas had to be closed first, in its own block, because a metafile receives its recording
  // only when the canvas is destroyed.
  item->Image.reset(emf);
  // Back to the natural size, or a scale would stand between pict and the format word in the
  // prefixes below.
  item->ImageWidth = 0;
  EXPECT_TRUE(StartsStr(Format("{\\pict\\wmetafile8\\picw%d\\pich%d ", {emf->MMWidth(), emf->MMHeight()}),
                        Rtf(item, rfrtfSaveEMFAsWMF)));
  EXPECT_TRUE(StartsStr("{\\pict\\emfblip", Rtf(item, 0)));
  auto* jpeg = new TJPEGImage;
  std::unique_ptr<TBitmap> b(NewBitmap(8, 8));
  jpeg->Assign(b.get());
  item->Image.reset(jpeg);
  // FFD8 is the marker that opens a JPEG stream, so the data is passed on as JPEG. The next two
  // calls show the same picture converted.
  EXPECT_TRUE(StartsStr("{\\pict\\jpegblip\\picw8\\pich8 FFD8", Rtf(item, rfrtfSaveJpegAsJpeg)));
  EXPECT_TRUE(StartsStr("{\\pict\\wmetafile1\\picw8\\pich8 ", Rtf(item, 0)));
  EXPECT_TRUE(StartsStr("{\\pict\\dibitmap0", Rtf(item, rfrtfSaveBitmapDefault)));
}

}  // namespace
}  // namespace qz
