// The grid's cell stream: golden bytes of a fixture block built by hand from the format's tags, reading it
// back at an offset, the edge cases of placement, broken streams, and the clipboard format.
#include "platform/classes/Filers.h"
#include "platform/controls/Clipbrd.h"
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

// The stream's bytes written by hand: images of named values with their tags.
class TImageBytes {
 public:
  // Starts a new image in the same buffer: the signature, the class name and a zero byte for an
  // empty object name. Later images simply follow, so one builder holds a whole stream.
  TImageBytes& Begin(std::string_view cls) {
    s_ += "TPF0";
    Name(cls);
    s_ += '\0';
    return *this;
  }
  // The first zero is an empty name that ends the property list, the second ends the list of child
  // objects. Without both, the bytes of the next image would be read as part of this one.
  TImageBytes& End() {
    s_ += std::string(2, '\0');
    return *this;
  }
  // Picks the narrowest form that holds the value, as the comparison is by bytes: 90 takes one
  // byte, 32767 and -32768 take two, 100000 takes four.
  TImageBytes& Int(std::string_view name, int v) {
    Name(name);
    if (v >= -128 && v <= 127) return Tag(2).Le(v, 1);
    if (v >= -32768 && v <= 32767) return Tag(3).Le(v, 2);
    return Tag(4).Le(v, 4);
  }
  // A length of up to 255 fits the one-byte form. The 300 x's of the fixture need the long form,
  // whose length bytes are 2C 01 00 00.
  TImageBytes& Str(std::string_view name, std::string_view v) {
    Name(name);
    if (v.size() <= 255) Tag(6).Le(static_cast<int>(v.size()), 1);
    else Tag(12).Le(static_cast<int>(v.size()), 4);
    s_ += v;
    return *this;
  }
  TImageBytes& Ident(std::string_view name, std::string_view v) {
    Name(name);
    Tag(7);
    Name(v);
    return *this;
  }
  // The tag itself is the value, so no data byte follows.
  TImageBytes& Bool(std::string_view name, bool v) {
    Name(name);
    return Tag(v ? 9 : 8);
  }
  // Each item is a length-prefixed name and a zero length ends the set. An empty set is therefore
  // just the tag and one zero.
  TImageBytes& Set(std::string_view name, std::initializer_list<std::string_view> items) {
    Name(name);
    Tag(11);
    for (std::string_view i : items) Name(i);
    s_ += '\0';
    return *this;
  }
  // For values that have no method of their own. The caller passes exactly the bytes that follow
  // the tag, including a length if the tag needs one.
  TImageBytes& Raw(std::string_view name, int tag, std::string_view bytes) {
    Name(name);
    Tag(tag);
    s_ += bytes;
    return *this;
  }
  TImageBytes& Binary(std::string_view name, std::string_view bytes) {
    Name(name);
    Tag(10).Le(static_cast<int>(bytes.size()), 4);
    s_ += bytes;
    return *this;
  }
  // Each item carries its own string tag and a one-byte length, so an item may have at most 255
  // bytes. The comma keeps both appends in the loop body; the final zero ends the list.
  TImageBytes& List(std::string_view name, std::initializer_list<std::string_view> items) {
    Name(name);
    Tag(1);
    for (std::string_view i : items) Tag(6).Le(static_cast<int>(i.size()), 1), s_ += i;
    s_ += '\0';
    return *this;
  }
  // The properties of a cell as the grid creates them, with the given owner and changes.
  TImageBytes& Props(int col, int row, std::string_view alignment = "taLeftJustify",
                     std::string_view brush = "clNone", std::initializer_list<std::string_view> style = {}) {
    // The order of these fields is part of the expected bytes. A property inserted, dropped or
    // moved here changes every golden stream that has cell properties.
    Bool("CellProperties.IsBaseCell", true).Int("CellProperties.CellSpanX", -1).Int("CellProperties.CellSpanY", -1);
    Int("CellProperties.OwnerCol", col).Int("CellProperties.OwnerRow", row);
    Ident("CellProperties.Alignment", alignment).Ident("CellProperties.BorderColor", "clBlack");
    Int("CellProperties.BorderWidth", 0).Ident("CellProperties.BrushColor", brush);
    Ident("CellProperties.BrushColorTo", "clNone").Ident("CellProperties.BrushStyle", "bsSolid");
    Ident("CellProperties.FontColor", "clNone").Int("CellProperties.FontSize", 0);
    Set("CellProperties.FontStyle", style).Ident("CellProperties.Editor", "edNormal");
    Bool("CellProperties.ReadOnly", false).Ident("CellProperties.VAlignment", "vtaTop");
    return Bool("CellProperties.WordWrap", false).Int("CellProperties.NodeLevel", 0);
  }
  const std::string& Text() const { return s_; }

 private:
  // The length takes one byte, so a name longer than 255 bytes would get a wrong prefix.
  TImageBytes& Name(std::string_view n) {
    s_ += static_cast<char>(n.size());
    s_ += n;
    return *this;
  }
  TImageBytes& Tag(int t) {
    s_ += static_cast<char>(t);
    return *this;
  }
  // Writes the low byte first. The cast to unsigned turns negative values into their two's
  // complement bytes: -1 in one byte is FF, -32768 in two bytes is 00 80.
  TImageBytes& Le(int v, int n) {
    for (int i = 0; i < n; ++i) s_ += static_cast<char>(static_cast<unsigned>(v) >> (8 * i));
    return *this;
  }
  std::string s_;
};

// The bitmap as its own saved bytes, used both to build the expected stream and to compare a
// pasted bitmap with its source by content instead of by pointer.
std::string BitmapFile(TBitmap* bitmap) {
  TMemoryStream stream;
  bitmap->SaveToStream(&stream);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The length that stands inside the bitmap's data, low byte first: 1000 becomes E8 03 00 00.
std::string LE32(std::size_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

class ExtStringGridCellStreamTest : public GridTest {
 protected:
  // Columns 1..3, rows 1..2: prices, a long text with a radio list, a bitmap the grid owns, and ticks
  // (the first with a value and changed properties).
  void SetUpBlock() {
    // This list is gone when the method returns, while the block is saved later. The tests thus
    // rely on the grid still having the two strings by then.
    TStringList choices;
    choices.Add("ja");
    choices.Add("nein");
    // Longer than 255 characters, to force the long string form.
    grid_->SetCells(2, 1, AnsiString(300, 'x'));
    grid_->AddRadio(2, 1, false, &choices);
    TCellGraphic* g = grid_->CreateCellGraphic(2, 2);
    auto* bitmap = new TBitmap();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(2, 2);
    bitmap->Canvas()->SetPixels(1, 0, clRed);
    g->CellType = ctBitmap;
    g->Reference = bitmap;
    // This flag decides whether the bitmap's data is written. The small-block test leaves it unset
    // and expects no graphic at all.
    g->CellCreated = true;
    bitmap_ = bitmap;
    grid_->GetCellGraphic(3, 1)->CellValue = 1.5;
    TCellProperties* p = grid_->CellProperties(3, 1);
    p->SetBrushColor(clRed);
    p->FontStyle = TFontStyles{fsBold};
    p->Alignment = taCenter;
  }
  // The corners are inclusive: {1, 1, 3, 2} is three columns by two rows.
  std::string Saved(const TGridRect& block) {
    TMemoryStream stream;
    grid_->SaveCellsToStream(block, &stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  static void Load(TExtStringGrid* grid, int col, int row, const std::string& bytes) {
    TStringStream stream(bytes);
    grid->LoadCellsFromStream(col, row, &stream);
  }
  // The ID is asked from the fixture's grid instead of being a constant. The builder is returned
  // by value, so a test can chain its cell images straight onto the header.
  TImageBytes Header(int cols, int rows, std::string_view widths, std::string_view heights, bool full) {
    TImageBytes b;
    b.Begin("TGridPropIO").Int("ColCount", cols).Int("RowCount", rows).Str("ColWidths", widths);
    b.Str("RowHeights", heights).Bool("FullGrid", full).Int("ID", grid_->StreamID()).End();
    return b;
  }
  TBitmap* bitmap_ = nullptr;
};

TEST_F(ExtStringGridCellStreamTest, FixtureBlockIsWrittenByteForByteAndReadBackAtAnOffset) {
  SetUpBlock();
  TImageBytes b = Header(3, 2, "76,111,64", "22,22", false);
  // Stops after the angle, because a cell's optional value comes between the angle and the error
  // fields. The caller adds that value if there is one and then calls errs, which also ends the
  // image.
  auto graphic = [&b](std::string_view type, std::string_view valign, std::string_view halign, int index,
                      bool transparent, bool created) -> TImageBytes& {
    b.Begin("TGridGraphicIO").Ident("CellGraphic.CellType", type).Ident("CellGraphic.CellVAlign", valign);
    b.Ident("CellGraphic.CellHAlign", halign).Int("CellGraphic.CellIndex", index);
    b.Bool("CellGraphic.CellTransparent", transparent).Bool("CellGraphic.CellCreated", created);
    return b.Bool("CellGraphic.CellBoolean", false).Int("CellGraphic.CellAngle", 0);
  };
  auto errs = [&b] { b.Int("CellGraphic.CellErrFrom", 0).Int("CellGraphic.CellErrLen", 0).End(); };
  // Cells come row by row. HasProp tells whether a property image follows, and HasGraphic in turn
  // whether a graphic image follows; a radio list or bitmap comes last. An empty cell text is left
  // out, as at (3, 1).
  b.Begin("TGridCellIO").Int("Col", 1).Int("Row", 1).Str("Cell", "100,00").Bool("HasProp", false).End();
  b.Begin("TGridCellIO").Int("Col", 2).Int("Row", 1).Str("Cell", std::string(300, 'x')).Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(2, 1).Bool("HasGraphic", true).End();
  graphic("ctRadio", "vaTop", "haLeft", -1, false, true);
  errs();
  b.Begin("TGridSLIO").List("Strings.Strings", {"ja", "nein"}).End();
  b.Begin("TGridCellIO").Int("Col", 3).Int("Row", 1).Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(3, 1, "taCenter", "clRed", {"fsBold"}).Bool("HasGraphic", true).End();
  graphic("ctCheckBox", "vaTop", "haBeforeText", 0, true, false);
  // 1.5 as a ten-byte extended value, low byte first: the mantissa C000000000000000 is binary 1.1
  // and the exponent 3FFF stands for 2 to the power 0. The explicit length 10 is needed because
  // the literal contains zero bytes.
  b.Raw("CellGraphic.CellValue", 5, std::string("\0\0\0\0\0\0\0\xC0\xFF\x3F", 10));
  errs();
  b.Begin("TGridCellIO").Int("Col", 1).Int("Row", 2).Str("Cell", "10,00").Bool("HasProp", false).End();
  b.Begin("TGridCellIO").Int("Col", 2).Int("Row", 2).Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(2, 2).Bool("HasGraphic", true).End();
  graphic("ctBitmap", "vaTop", "haLeft", 0, false, true);
  errs();
  const std::string bmp = BitmapFile(bitmap_);
  // Two lengths stand before the pixels: the outer one, written by Binary, counts the bitmap's
  // bytes plus 4, the inner one the bitmap's bytes alone.
  b.Begin("TGridBMPIO").Binary("Bitmap.Data", LE32(bmp.size()) + bmp).End();
  b.Begin("TGridCellIO").Int("Col", 3).Int("Row", 2).Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(3, 2).Bool("HasGraphic", true).End();
  graphic("ctCheckBox", "vaTop", "haBeforeText", 0, true, false);
  errs();

  const std::string written = Saved(TGridRect{1, 1, 3, 2});
  EXPECT_EQ(written, b.Text());

  // Read back into another grid two rows lower and one column to the left.
  TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
  TExtStringGrid* target = other->ADV;
  target->SetRowCount(6);
  // The block's corner (1, 1) goes to (0, 3), so every cell moves by -1 column and +2 rows: the
  // radio cell (2, 1) lands on (1, 3), the bitmap (2, 2) on (1, 4).
  Load(target, 0, 3, written);
  EXPECT_EQ(target->Cells(0, 3), "100,00");
  EXPECT_EQ(target->Cells(1, 3), AnsiString(300, 'x'));
  EXPECT_EQ(target->Cells(0, 4), "10,00");
  int index = 0;
  ASSERT_TRUE(target->GetRadioIndex(1, 3, index));
  auto* choices = dynamic_cast<TStrings*>(target->GetCellGraphic(1, 3)->Reference);
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->CommaText(), "ja,nein");
  TCellGraphic* tick = target->GetCellGraphic(2, 3);
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->CellType, ctCheckBox);
  EXPECT_EQ(tick->CellValue, 1.5);
  TCellProperties* p = target->CellProperties(2, 3);
  EXPECT_EQ(p->BrushColor(), clRed);
  EXPECT_EQ(p->Alignment, taCenter);
  EXPECT_TRUE(p->FontStyle.Contains(fsBold));
  // The stream names (3, 1) as the owner, so the reader has to set it to the new place.
  EXPECT_EQ(Point(p->OwnerCol, p->OwnerRow), Point(2, 3));
  auto* bitmap = dynamic_cast<TBitmap*>(target->GetCellGraphic(1, 4)->Reference);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(target->GetCellGraphic(1, 4)->CellCreated);
  EXPECT_EQ(BitmapFile(bitmap), bmp);
  // The written stream of the pasted block is the source's, moved.
  EXPECT_EQ(target->Cells(3, 3), "");
}

TEST_F(ExtStringGridCellStreamTest, SmallBlocksAndWhatTheyCarry) {
  // A single text cell: the header and one cell image.
  EXPECT_EQ(Saved(TGridRect{0, 1, 0, 1}),
            Header(1, 1, "292", "22", false)
                .Begin("TGridCellIO").Int("Col", 0).Int("Row", 1).Str("Cell", "Fliesen").Bool("HasProp", false).End()
                .Text());
  // An empty cell without properties has no image; a bitmap the grid does not own travels without it.
  TBitmap foreign;
  foreign.SetSize(1, 1);
  TCellGraphic* g = grid_->CreateCellGraphic(2, 1);
  g->CellType = ctBitmap;
  g->Reference = &foreign;
  // The second row is empty and gives no image, yet the header still counts two rows. The graphic
  // at (2, 1) is reported as absent because its bitmap is foreign.
  const std::string s = Saved(TGridRect{2, 1, 2, 2});
  EXPECT_EQ(s, Header(1, 2, "111", "22,22", false)
                   .Begin("TGridCellIO").Int("Col", 2).Int("Row", 1).Bool("HasProp", true).End()
                   .Begin("TGridCellPropIO").Props(2, 1).Bool("HasGraphic", false).End()
                   .Text());
  // The graphic still points at the local bitmap, which dies at the end of this body, before the
  // fixture's grid does. It must be removed first.
  grid_->RemoveCellGraphic(2, 1);
}

TEST_F(ExtStringGridCellStreamTest, ProgressIsReportedWhenItsPercentageChanges) {
  struct TProgress : TObject {
    std::vector<int> seen;
    void Report(TObject*, std::int16_t p) { seen.push_back(p); }
  } progress;
  grid_->OnFileProgress = TFileProgressEvent(&progress, &TProgress::Report);
  // With a single row only 0 is reported, however many cells the row has.
  Saved(TGridRect{0, 1, 3, 1});
  EXPECT_EQ(progress.seen, (std::vector<int>{0}));
  progress.seen.clear();
  // Five rows give steps of 100 / 4, the first row counting as 0 and the last as 100. The four
  // cells within a row add no further reports.
  Saved(TGridRect{0, 0, 3, 4});
  EXPECT_EQ(progress.seen, (std::vector<int>{0, 25, 50, 75, 100}));
}

TEST_F(ExtStringGridCellStreamTest, FullGridResizesTheTargetAndSetsItsSizes) {
  grid_->SetColWidths(1, 90);
  const std::string full = Saved(TGridRect{0, 0, 3, 4});
  TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
  TExtStringGrid* target = other->ADV;
  // More rows than the stream holds, so the load has to shrink the grid to 5 rows, which also
  // drops the text in row 7.
  target->SetRowCount(9);
  target->SetCells(0, 7, "weg");
  Load(target, 0, 0, full);
  EXPECT_EQ(target->RowCount(), 5);
  EXPECT_EQ(target->ColWidths(1), 90);
  EXPECT_EQ(target->RowHeights(0), 20);
  EXPECT_EQ(target->Cells(0, 4), "Anfahrt");
  EXPECT_TRUE(target->HasCheckBox(3, 2));
  // The non-fixed area alone is no full grid.
  EXPECT_EQ(Saved(TGridRect{0, 1, 3, 4}).find(std::string("\x08" "FullGrid\x09")), std::string::npos);
}

TEST_F(ExtStringGridCellStreamTest, PlacesBy16BitDifferencesAndResetsEveryRecord) {
  // Rows 32767 and 32768 of a source grid (the second written as -32768), the second record without a font.
  TImageBytes b = Header(1, 2, "64", "22,22", false);
  b.Begin("TGridCellIO").Int("Col", 0).Int("Row", 32767).Str("Cell", "a").Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(0, 32767).Str("CellProperties.FontName", "Arial").Bool("HasGraphic", false).End();
  // The row difference is -32768 - 32767 = -65535, whose low 16 bits are 1, so the record lands
  // one row below the first, on row 3. It has neither text nor font, so anything left over from
  // the record before would show up there.
  b.Begin("TGridCellIO").Int("Col", 0).Int("Row", -32768).Bool("HasProp", true).End();
  b.Begin("TGridCellPropIO").Props(0, -32768).Bool("HasGraphic", false).End();
  // A cell beyond the target grid is dropped.
  b.Begin("TGridCellIO").Int("Col", 40).Int("Row", 32767).Str("Cell", "aus").Bool("HasProp", false).End();
  // Old text in the target cell, which a record without a text must clear.
  grid_->SetCells(1, 3, "vorher");
  Load(grid_, 1, 2, b.Text());
  EXPECT_EQ(grid_->Cells(1, 2), "a");
  EXPECT_EQ(grid_->Cells(1, 3), "");
  EXPECT_EQ(grid_->CellProperties(1, 2)->FontName, "Arial");
  EXPECT_EQ(grid_->CellProperties(1, 3)->FontName, "");
  EXPECT_EQ(Point(grid_->CellProperties(1, 3)->OwnerCol, grid_->CellProperties(1, 3)->OwnerRow), Point(1, 3));
}

TEST_F(ExtStringGridCellStreamTest, BrokenStreamsRaiseTheReadErrorAndKeepWhatWasPlaced) {
  const std::string good = Saved(TGridRect{0, 1, 1, 2});
  struct TCase {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"signature", "XPF0" + good.substr(4)},
      {"truncated", good.substr(0, good.size() - 3)},
      {"unknown property",
       Header(1, 1, "", "", false).Begin("TGridCellIO").Int("Colour", 0).End().Text()},
      {"wrong class", Header(1, 1, "", "", false).Begin("TGridPropIO").End().Text()},
      {"bitmap size beyond its data",
       Header(1, 1, "", "", false)
           .Begin("TGridCellIO").Int("Col", 0).Int("Row", 0).Bool("HasProp", true).End()
           .Begin("TGridCellPropIO").Props(0, 0).Bool("HasGraphic", true).End()
           .Begin("TGridGraphicIO").Ident("CellGraphic.CellType", "ctBitmap").End()
           .Begin("TGridBMPIO").Binary("Bitmap.Data", LE32(1000) + "BM").End()
           .Text()},
      {"huge full grid", Header(100000, 100000, "", "", true).Text()},
  };
  // Each case gets a fresh form, so cells placed before one failure can't affect the next. The row
  // count of 5 also shows that the huge header is refused before the grid is resized.
  for (const TCase& c : cases) {
    TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
    EXPECT_THROW(Load(other->ADV, 0, 3, c.bytes), Exception) << c.what;
    EXPECT_EQ(other->ADV->RowCount(), 5) << c.what;
  }
  TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
  // The cut removes the last cell's HasProp value and both end bytes. The cells before it are
  // complete and stay placed.
  EXPECT_THROW(Load(other->ADV, 0, 3, good.substr(0, good.size() - 3)), EReadError);
  EXPECT_EQ(other->ADV->Cells(0, 3), "Fliesen");
  EXPECT_EQ(other->ADV->GetCellGraphic(0, 4), nullptr);
}

TEST_F(ExtStringGridCellStreamTest, DamagedBytesEitherReadOrRaiseAndWhatLandsWritesAgain) {
  SetUpBlock();
  const std::string good = Saved(TGridRect{0, 0, 3, 4});
  TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
  // Every seventh byte is enough of a sample and keeps the run short. The target is shared by all
  // rounds, so each load meets whatever the earlier damaged ones left behind.
  for (std::size_t i = 0; i < good.size(); i += 7) {
    for (char b : {'\x00', '\x07', '\xFF'}) {
      std::string bytes = good;
      bytes[i] = b;
      try {
        Load(other->ADV, 1, 1, bytes);
      } catch (const Exception&) {
      }
      TMemoryStream out;
      // The size is read anew each time because a damaged header may have resized the target.
      other->ADV->SaveCellsToStream(TGridRect{0, 0, other->ADV->ColCount() - 1, other->ADV->RowCount() - 1}, &out);
      // Saving leaves the position at the end, so it must go back to the start before reading.
      out.SetPosition(0);
      ASSERT_NO_THROW(other->ADV->LoadCellsFromStream(0, 0, &out)) << i;
    }
  }
}

TEST_F(ExtStringGridCellStreamTest, ClipboardCarriesTheOwnFormatAndPastePrefersIt) {
  grid_->Navigation()->AllowFmtClipboard = true;
  grid_->Navigation()->AllowClipboardAlways = true;
  grid_->CellProperties(1, 2)->FontName = "Courier New";
  grid_->CopyBlockToClipboard(0, 2, 1, 2, false);
  EXPECT_EQ(Clipboard()->AsText(), "Silikon\t10,00");
  EXPECT_TRUE(Clipboard()->HasFormat(RegisterClipboardFormat("TExtStringGrid Cells")));

  TOwned<TGridTestForm> other(CreateForm<TGridTestForm>(nullptr));
  TExtStringGrid* target = other->ADV;
  target->Navigation()->AllowFmtClipboard = true;
  target->Navigation()->AllowClipboardAlways = true;
  // Counts the two pasted cells: (0, 2) and (1, 2) of the source land on (2, 3) and (3, 3).
  EXPECT_EQ(target->PasteFromClipboard(2, 3), 2);
  EXPECT_EQ(target->Cells(2, 3), "Silikon");
  EXPECT_EQ(target->CellProperties(3, 3)->FontName, "Courier New");
  // Without the own format the text is pasted.
  target->Navigation()->AllowFmtClipboard = false;
  // Gives the cell a known empty font. The clipboard still offers both formats, so a font
  // appearing here would mean the grid's own format was used after all.
  target->CellProperties(1, 1)->FontName = "";
  EXPECT_EQ(target->PasteFromClipboard(0, 1), 2);
  EXPECT_EQ(target->Cells(1, 1), "10,00");
  EXPECT_EQ(target->CellProperties(1, 1)->FontName, "");
}

}  // namespace
}  // namespace qz::gridtest
