#include "platform/controls/Metafile.h"
#include "platform/os/ClipboardFormats.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz {
namespace {

TBytes Bytes(TMetafile& m) {
  TMemoryStream s;
  m.SaveToStream(&s);
  const auto* p = static_cast<const Byte*>(s.Memory());
  return TBytes(p, p + s.Size());
}

void Load(TMetafile& m, const TBytes& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
  s.SetPosition(0);
  m.LoadFromStream(&s);
}

// Counts the pixels of a colour in a picture drawn into a w x h bitmap.
int Count(TGraphic& g, int w, int h, TColor color) {
  TBitmap b;
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(Rect(0, 0, w, h));
  b.Canvas()->StretchDraw(Rect(0, 0, w, h), &g);
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += b.Canvas()->Pixels(x, y) == color;
  return n;
}

// A 20 x 10 picture with its left half red.
void Record(TMetafile& m) {
  m.SetWidth(20);
  m.SetHeight(10);
  TMetafileCanvas c(&m, nullptr);
  c.Brush()->SetColor(clRed);
  c.FillRect(Rect(0, 0, 10, 10));
}

std::uint16_t U16(const TBytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

TEST(Metafile, RecordsWmfAndEmfThatReadBackUnchanged) {
  for (bool enhanced : {false, true}) {
    TMetafile m;
    m.SetEnhanced(enhanced);
    Record(m);
    EXPECT_EQ(m.MMWidth(), 529);  // 20 pixels at 96 per inch
    EXPECT_EQ(m.Width(), 20);
    const TBytes bytes = Bytes(m);
    if (!enhanced) {
      EXPECT_EQ(U16(bytes, 0), 0xCDD7);  // placeable header
      std::uint16_t sum = 0;
      for (std::size_t i = 0; i < 20; i += 2) sum ^= U16(bytes, i);
      EXPECT_EQ(U16(bytes, 20), sum);
      EXPECT_EQ(U16(bytes, 14), 96);  // inch
      EXPECT_EQ(U16(bytes, 10), 20);  // right of the box
    } else {
      EXPECT_EQ(U16(bytes, 40), 0x4520);  // " EMF"
    }
    TMetafile back;
    Load(back, bytes);
    EXPECT_EQ(back.Enhanced(), enhanced);
    EXPECT_EQ(back.MMWidth(), 529);
    EXPECT_EQ(back.MMHeight(), 265);
    EXPECT_EQ(Bytes(back), bytes);
    EXPECT_EQ(Count(back, 40, 20, clRed), 400) << enhanced;  // stretched to twice the size
  }
}

TEST(Metafile, SwitchingTheFormConvertsTheRecords) {
  TMetafile m;
  Record(m);
  m.SetEnhanced(false);
  EXPECT_EQ(U16(Bytes(m), 0), 0xCDD7);
  EXPECT_EQ(Count(m, 20, 10, clRed), 100);
  m.SetEnhanced(true);
  EXPECT_EQ(U16(Bytes(m), 0), 1);
  EXPECT_EQ(Count(m, 20, 10, clRed), 100);
  m.SetMMWidth(1058);  // twice as wide: the records keep their rectangle
  TMetafile back;
  Load(back, Bytes(m));
  EXPECT_EQ(back.Width(), 40);
  EXPECT_EQ(Count(back, 40, 10, clRed), 200);
}

// A placeable WMF written by hand: a blue pen, a green brush, a font, a rectangle and a line, in a 100-unit window
// shown at 1 inch (96 pixels).
TBytes VectorWmf() {
  TBytes b;
  auto w16 = [&](int v) { b.insert(b.end(), {static_cast<Byte>(v), static_cast<Byte>(v >> 8)}); };
  auto rec = [&](int function, std::initializer_list<int> words) {
    w16(static_cast<int>(3 + words.size()));
    w16(0);
    w16(function);
    for (int v : words) w16(v);
  };
  w16(0xCDD7), w16(0x9AC6), w16(0);
  for (int v : {0, 0, 1000, 1000, 1000}) w16(v);  // box and inch: one inch square
  w16(0), w16(0);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum ^= U16(b, i);
  w16(sum);
  for (int v : {1, 9, 0x0300, 0, 0, 2, 0, 0, 0}) w16(v);
  rec(0x020B, {0, 0});
  rec(0x020C, {100, 100});
  rec(0x02FA, {0, 1, 0, 0x0000, 0x00FF});  // pen: blue
  rec(0x012D, {0});
  rec(0x02FC, {0, 0xFF00, 0x0000, 0});  // brush: green
  rec(0x012D, {1});
  rec(0x02FB, {-12, 0, 0, 0, 400, 0, 0, 0});  // a font: selected, not played
  rec(0x012D, {2});
  rec(0x041B, {50, 50, 0, 0});  // rectangle 0,0 - 50,50
  rec(0x0214, {75, 0});         // move to 0,75
  rec(0x0213, {75, 100});       // line to 100,75
  rec(0x0000, {});
  return b;
}

TEST(Metafile, PlaysVectorRecordsAndRefusesOtherData) {
  TMetafile m;
  Load(m, VectorWmf());
  EXPECT_FALSE(m.Enhanced());
  EXPECT_EQ(m.Inch(), 1000);
  EXPECT_EQ(m.Width(), 96);
  EXPECT_GT(Count(m, 96, 96, clLime), 1500);  // the rectangle's inside, about 46 x 46
  EXPECT_GT(Count(m, 96, 96, clBlue), 200);   // its frame and the line
  const TBytes original = VectorWmf();
  m.SetEnhanced(true);  // vector records survive the conversion
  EXPECT_GT(Count(m, 96, 96, clLime), 1500);
  EXPECT_GT(Count(m, 96, 96, clBlue), 200);

  TMetafile bad;
  EXPECT_THROW(Load(bad, TBytes{1, 2, 3}), EInvalidGraphic);
  EXPECT_TRUE(bad.Empty());
  for (std::size_t cut : {std::size_t{30}, std::size_t{50}, std::size_t{70}, original.size() - 4}) {  // cut records: what is whole plays
    TMetafile part;
    Load(part, TBytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut)));
    Count(part, 96, 96, clLime);
  }
}

TEST(Metafile, SetWinMetaFileBitsMakesAnEnhancedMetafileOfTheRecords) {
  TMetafile wmf;
  wmf.SetEnhanced(false);
  Record(wmf);
  const TBytes placeable = Bytes(wmf);
  const TBytes records(placeable.begin() + 22, placeable.end());
  struct Case {
    METAFILEPICT picture;
    int mmWidth, width;
  } cases[] = {
      {{MM_TEXT, 40, 20}, 1058, 40},          // pixels
      {{MM_ANISOTROPIC, 1000, 500}, 1000, 38},  // 0.01 mm
  };
  for (const Case& c : cases) {
    std::unique_ptr<TMetafile> emf(SetWinMetaFileBits(static_cast<UINT>(records.size()), records.data(), nullptr, &c.picture));
    ASSERT_NE(emf, nullptr);
    EXPECT_TRUE(emf->Enhanced());
    EXPECT_EQ(emf->MMWidth(), c.mmWidth);
    EXPECT_EQ(emf->Width(), c.width);
    EXPECT_EQ(Count(*emf, 40, 20, clRed), 400);  // the left half, whatever the size
  }
  const METAFILEPICT any{MM_TEXT, 10, 10};
  const Byte junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::unique_ptr<TMetafile>(SetWinMetaFileBits(sizeof junk, junk, nullptr, &any)), nullptr);
  EXPECT_EQ(std::unique_ptr<TMetafile>(SetWinMetaFileBits(0, nullptr, nullptr, &any)), nullptr);
  const TBytes emfBytes = [] {
    TMetafile m;
    Record(m);
    return Bytes(m);
  }();
  EXPECT_EQ(std::unique_ptr<TMetafile>(SetWinMetaFileBits(static_cast<UINT>(emfBytes.size()), emfBytes.data(), nullptr, &any)),
            nullptr);
}

// The clipboard form is an enhanced metafile handle of the same picture, whichever form the picture has.
TEST(Metafile, ClipboardFormatIsAnEnhancedMetafileHandle) {
  for (bool enhanced : {false, true}) {
    TMetafile m;
    m.SetEnhanced(enhanced);
    Record(m);
    Word format = 0;
    HANDLE data = nullptr;
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    m.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_ENHMETAFILE);
    EXPECT_EQ(palette, nullptr);
    auto* handle = static_cast<HENHMETAFILE>(data);
    TBytes bytes(GetEnhMetaFileBits(handle, 0, nullptr));
    ASSERT_EQ(GetEnhMetaFileBits(handle, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
    DeleteEnhMetaFile(handle);
    TMetafile back;
    Load(back, bytes);
    EXPECT_TRUE(back.Enhanced());
    EXPECT_EQ(back.MMWidth(), 529);
    EXPECT_EQ(Count(back, 20, 10, clRed), 100) << enhanced;
  }
  TMetafile empty;
  Word format = 0;
  HANDLE data = reinterpret_cast<HANDLE>(1);
  HPALETTE palette = nullptr;
  empty.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace qz
