// The form binding: what a drop hands to the callbacks, virtual files saved, tracked edits, the block, names
// and image.
#include "dragdrop/IDragDrop.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qz {
namespace {

using namespace ddtest;
using namespace std::string_literals;

// A file that cannot be opened gives an empty string, the same result as an empty file. Binary
// mode keeps line ends and zero bytes as they were written.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both callbacks append to one log and close their entry with a bar, so a single string comparison
// checks which control was named, what it was handed and the order of the calls. DropOn stands in
// for the system's drag loop and calls the binding's drop target directly with data_.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(10, 10, 150, 24);
    form_->Show();
    binding_ = std::make_unique<TIDragDrop>(form_.get());
    binding_->SetOnDropText([this](TControl* c, const AnsiString& t) { log_ += Name(c) + " text " + t + "|"; });
    binding_->SetOnDropOther([this](TControl* c, TDropSetOtherStruct& d) {
      log_ += Name(c) + " kind" + std::to_string(d.Kind) + " [" + d.FileList + "]" + d.RtfText + " " + d.DroppedText;
      // Index 64176 is the block's last byte, so its value shows that the copy reached the end.
      if (d.Kind == 3) log_ += " block " + std::to_string(static_cast<int>(d.PrivateBlock[64176]));
      log_ += "|";
    });
  }
  void TearDown() override {
    // The binding goes first, while the form and edits it was attached to still exist.
    binding_.reset();
    form_.reset();
  }
  std::string Name(TControl* c) { return c == edit_ ? "edit" : c == form_.get() ? "form" : c ? "other" : "none"; }
  // Enters and drops at a client point of `over`; the effect that comes back.
  DWORD DropOn(TWinControl* over, POINT client) {
    POINT pt = client;
    ClientToScreen(over->Handle(), &pt);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    IDropTarget* t = binding_->Target();
    t->DragEnter(&data_, MK_LBUTTON, pt, &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);  // all three offered: copy
    // The key state is 0 because the button is up at a drop. The effect goes in as the copy
    // DragEnter chose and comes back as what Drop reports.
    t->Drop(&data_, 0, pt, &effect);
    return effect;
  }
  TOwned<TForm> form_;
  TEdit* edit_ = nullptr;
  std::unique_ptr<TIDragDrop> binding_;
  FakeDataObject data_;
  std::string log_;
};

TEST_F(BindingTest, ADropHandsOverTextFilesRtfAndTheBlockInOrder) {
  const UINT rtf = RegisterClipboardFormat("Rich Text Format");
  const UINT block = RegisterClipboardFormat("CF_QZDragDropData");
  data_.Offer(CF_UNICODETEXT, Wide(u"Gr\u00FC\u00DFe") + "\0\0"s);
  data_.Offer(rtf, "{\\rtf1 x}\0"s);
  data_.Offer(block, std::string(70000, '\7'));  // cut to the block's size
  // The names start at offset 20, right after the header: that offset, 12 zero bytes, and a 0 that
  // marks 8-bit names. A second zero after the last name ends the list.
  data_.Offer(CF_HDROP, Dword(20) + std::string(12, '\0') + Dword(0) + "/tmp/a\0/tmp/b\0\0"s);
  EXPECT_EQ(DropOn(edit_, POINT{5, 5}), DROPEFFECT_NONE);
  // Text goes first through its own callback, then kinds 0, 2 and 3 through the other one,
  // whatever order the formats were offered in. With files present there is no kind 1 entry, and
  // the dropped text rides along in every entry.
  EXPECT_EQ(log_, "edit text Gr\xFC\xDF" "e|edit kind0 [/tmp/a\r\n/tmp/b] Gr\xFC\xDF" "e|"
                  "edit kind2 []{\\rtf1 x} Gr\xFC\xDF" "e|edit kind3 [] Gr\xFC\xDF" "e block 7|");
  EXPECT_TRUE(data_.set.empty());  // the source never hears of a performed effect
}

TEST_F(BindingTest, TextOnTheBareFormCallsNoTextHandlerAndNoFilesGiveAnEmptyVirtualList) {
  data_.Offer(CF_TEXT, "plain\0"s);
  DropOn(form_.get(), POINT{300, 200});
  EXPECT_EQ(log_, "form kind1 [] plain|");
}

TEST_F(BindingTest, VirtualFilesAreSavedWholeUnderUniqueCleanNames) {
  const UINT descriptors = RegisterClipboardFormat("FileGroupDescriptorW");
  const UINT contents = RegisterClipboardFormat("FileContents");
  std::string block = Dword(5);
  // The first two names both become ab.txt once their forbidden character is gone, which forces a
  // unique name for the second. The third has nothing left after cleaning.
  for (const char16_t* name : {u"a:b.txt", u"a/b.txt", u"*?*", u"short.bin", u"x.URL"}) {
    std::string d(592, '\0');
    // The replaced range is as long as the new bytes, two per UTF-16 unit, so the descriptor keeps
    // its 592 bytes.
    d.replace(72, std::char_traits<char16_t>::length(name) * 2, Wide(name));
    block += d;
  }
  data_.Offer(descriptors, block);
  data_.Offer(contents, "first", 0);
  data_.Offer(contents, "second", 1);
  data_.Offer(contents, "", 2);
  data_.OfferStream(contents, 3, "abcd", 10);  // ends before its size
  data_.Offer(contents, "[InternetShortcut]\r\nURL=http://q.z/\r\n", 4);
  DropOn(edit_, POINT{5, 5});
  const TStringList& temp = binding_->TempFiles();
  ASSERT_EQ(temp.Count(), 5);
  EXPECT_EQ(ExtractFileName(temp.Strings(0)), "ab.txt");
  EXPECT_EQ(ExtractFileName(temp.Strings(1)), "[2]ab.txt");
  EXPECT_NE(ExtractFileName(temp.Strings(2)).find_first_not_of("0123456789"), 0u);  // a number
  EXPECT_EQ(FileBytes(temp.Strings(0)), "first");
  EXPECT_EQ(FileBytes(temp.Strings(1)), "second");
  EXPECT_EQ(FileBytes(temp.Strings(2)), "");
  EXPECT_EQ(FileBytes(temp.Strings(3)), "abcd");  // written, but not reported: it is not whole
  // File 3 is missing because only 4 of its 10 claimed bytes came. The shortcut, file 4, appears
  // as the address inside it and not as its path, and a line break follows it.
  EXPECT_EQ(log_, "edit kind1 [" + temp.Strings(0) + "\r\n" + temp.Strings(1) + "\r\n" + temp.Strings(2) +
                      "\r\nhttp://q.z/\r\n] |");
  // Copied first, since temp refers to a list inside the binding, which the reset destroys.
  std::vector<AnsiString> paths;
  for (int i = 0; i < temp.Count(); ++i) paths.push_back(temp.Strings(i));
  binding_.reset();  // the files go with the binding
  for (const AnsiString& p : paths) EXPECT_FALSE(FileExists(p)) << p;
}

// Each release records the selection after the edit's own handler; the binding's end gives the handler back,
// except to an edit freed before it.
TEST_F(BindingTest, TrackedEditsRecordTheirSelectionAndGetTheirHandlerBackUnlessFreedFirst) {
  auto* freed = new TEdit(form_.get());
  freed->SetParent(form_.get());
  freed->SetBounds(10, 50, 150, 24);
  int ownReleases = 0;
  // Set before TrackControl, so that tracking finds a handler to call and later to put back.
  edit_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ownReleases; };
  edit_->SetText("abcdefgh");
  binding_->TrackControl(edit_);
  binding_->TrackControl(freed);
  binding_->TrackControl(edit_);
  ASSERT_EQ(binding_->Tracked().size(), 2u);
  MouseAt(edit_->Handle(), Point(2, 5), MouseAction::Down);
  MouseAt(edit_->Handle(), Point(140, 5), MouseAction::Move);
  MouseAt(edit_->Handle(), Point(140, 5), MouseAction::Up);
  const TIDragDrop::TTracking& record = *binding_->Tracked()[0];
  EXPECT_EQ(ownReleases, 1);
  EXPECT_TRUE(record.Released);
  // Without a real selection the comparisons below could hold with mere zeros.
  ASSERT_GT(edit_->SelLength(), 0);
  EXPECT_EQ(record.SelStart, edit_->SelStart());
  EXPECT_EQ(record.SelEnd, edit_->SelStart() + edit_->SelLength());

  freed->Free();
  binding_.reset();  // writes nothing into the freed edit
  // The count going from 1 to 2 shows that the edit's own handler is back and runs once for this
  // release.
  ClickAt(edit_->Handle(), Point(5, 5));
  EXPECT_EQ(ownReleases, 2);
}

TEST(BindingHelpers, NamesBlocksAndTheDragImage) {
  struct Case {
    const char* name;
    const char* clean;
  } cases[] = {{"  a\tb<c>.txt ", "abc.txt"}, {"C:\\dir/x?.doc", "Cdirx.doc"}, {"\"|\"", nullptr}};
  for (const Case& c : cases) {
    AnsiString clean = CleanFileName(c.name);
    if (c.clean) EXPECT_EQ(clean, c.clean);
    else EXPECT_EQ(clean.find_first_not_of("0123456789"), AnsiString::npos) << clean;
  }
  TDragBlock block;
  // Filling with 9 makes cleared bytes visible: without a source the call returns 0 and leaves
  // nothing but zeros, not even the two texts.
  block.fill(9);
  EXPECT_EQ(FillDragBlock(nullptr, block.data(), nullptr, "second", "first"), 0);
  EXPECT_EQ(std::count(block.begin(), block.end(), 0), DragDataBlockSize);
  TObject source;
  // The callback's result becomes the call's own. Of the 60 and 40 byte texts, 51 bytes land at
  // 64022 and 32 at 64073, which leaves 64105 to 64176 for zeros.
  EXPECT_EQ(FillDragBlock(&source, block.data(), [](TObject*, Byte* b) { return b[0] = 'T', 42; },
                          std::string(40, 's'), std::string(60, 'f')),
            42);
  EXPECT_EQ(block[0], 'T');
  // The texts cut at 51 and 32 bytes, the last 72 bytes zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[64022]), 51 + 32 + 1), std::string(51, 'f') + std::string(32, 's') + '\0');
  EXPECT_EQ(std::count(block.begin() + 64105, block.end(), 0), 72);

  InitGui();
  EXPECT_EQ(CreateDragImage("[x]")->Height(), 20);
  EXPECT_EQ(CreateDragImage(std::string(200, 'W'))->Width(), 200);
}

// The drag image's text is drawn without smoothing: inside the edge only the background and white.
TEST(DragImage, TextIsWhiteOnTheBackgroundWithoutBlendedPixels) {
  InitGui();
  std::unique_ptr<TBitmap> image = CreateDragImage("Wort");
  const PixelBuffer pixels = image->ToPixels();
  int white = 0, other = 0;
  for (int y = 2; y < image->Height() - 2; ++y)
    for (int x = 2; x < image->Width() - 2; ++x) {
      const std::uint32_t p = pixels.at(x, y) & 0xFFFFFF;
      white += p == 0xFFFFFF;
      // A TColor holds red in its lowest byte and the pixel holds blue there, hence the swapped
      // bytes.
      other += p != 0xFFFFFF && p != 0x92A3CB;  // 0xCBA392 as a TColor
    }
  // Enough white pixels prove that the text was drawn; a plain background alone would satisfy the
  // next check.
  EXPECT_GT(white, 20);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace qz
