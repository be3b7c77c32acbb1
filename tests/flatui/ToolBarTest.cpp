#include "flatui/FlatControls.h"
#include "module/forms/UTolvanChannel.h"
#include "module/forms/core/UTolvanChannelClass.h"
#include "platform/classes/Synchronizer.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/FormReader.h"
#include "tests/flatui/FlatTestSupport.h"
#include "tests/support/ReferenceImage.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qz::flattest {
namespace {

// A tool bar box of a class without a stored form. Before its stored-form step it lets another thread try
// the name-space lock for reading.
class TNoFormBox final : public TToolBarBox {
  QZ_CLASS(TNoFormBox, TToolBarBox)

 public:
  explicit TNoFormBox(TComponent* owner) : TToolBarBox(owner, TStoredForm{}) {
    reader_ = std::thread([] {
      GlobalNameSpace()->BeginRead();
      ReaderGotIn = true;
      GlobalNameSpace()->EndRead();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReaderInDuringConstruction = ReaderGotIn.load();
    try {
      CreateFromStoredForms();
    } catch (...) {
      reader_.join();
      throw;
    }
  }
  ~TNoFormBox() override {
    if (reader_.joinable()) reader_.join();
  }
  static inline std::atomic<bool> ReaderGotIn = false;
  static inline bool ReaderInDuringConstruction = false;

 private:
  std::thread reader_;
};

// An add-on window that records the editor it was given.
class TFSimpleRTFAddonClass : public TFTolvanChannel {
  QZ_CLASS(TFSimpleRTFAddonClass, TFTolvanChannel)

 public:
  explicit TFSimpleRTFAddonClass(TComponent* owner) : TFTolvanChannel(owner) { Last = this; }
  static inline TFSimpleRTFAddonClass* Last = nullptr;
};

class ToolBarTest : public GuiTest {
 protected:
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    RegisterFlatControls();
  }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 500, 300);
    bar_ = new TBxRichToolBar(form_.get());
    editor_ = new TRichEdit(form_.get());
    editor_->SetParent(form_.get());
    editor_->SetBounds(0, 30, 480, 200);
    editor_->SetText("eins zwei drei");
    form_->Show();
    Application->ProcessMessages();
  }
  void Select(int start, int length) {
    editor_->SetSelStart(start);
    editor_->SetSelLength(length);
    Application->ProcessMessages();
  }
  TOwned<TForm> form_;
  TBxRichToolBar* bar_ = nullptr;
  TRichEdit* editor_ = nullptr;
};

TEST_F(ToolBarTest, StoredFormBuildsTheChildren) {
  EXPECT_EQ(bar_->ControlCount(), 14);
  EXPECT_EQ(bar_->sbold->GroupIndex(), 4);
  EXPECT_EQ(bar_->sc->Left(), 175);
  EXPECT_EQ(bar_->FontSizes->Items()->Count(), 13);
  EXPECT_EQ(bar_->FontColorButton->DropDownWidth(), 100);
  EXPECT_FALSE(bar_->sbold->Glyph()->Empty());
  EXPECT_EQ(bar_->sbold->Constraints()->MaxWidth(), 30);  // 25 * 1.2
  EXPECT_FALSE(bar_->Visible());  // no editor yet
  EXPECT_FALSE(bar_->sbold->Enabled());
  bar_->SetRichEditor(editor_);
  EXPECT_TRUE(bar_->Visible());
  EXPECT_TRUE(bar_->sbold->Enabled());
  bar_->SetRichEditor(nullptr);
  EXPECT_FALSE(bar_->Visible());
  // A plain box reads nothing; a derived class without a stored form cannot be made.
  TOwned<TToolBarBox> plain(new TToolBarBox(nullptr));
  EXPECT_EQ(plain->ControlCount(), 0);
  try {
    TNoFormBox box(nullptr);
    FAIL() << "constructed";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource for TNoFormBox is not found.");
  }
  // The name-space lock is held from the start of the construction and given back on failure.
  EXPECT_FALSE(TNoFormBox::ReaderInDuringConstruction);
  EXPECT_TRUE(TNoFormBox::ReaderGotIn);
}

// Written as root the bar lists its non-visual components before its buttons; for another root only the
// children that root owns.
TEST_F(ToolBarTest, ChildrenForAStoredForm) {
  auto* images = new TImageList(bar_);
  images->SetName("Bilder");
  auto* foreign = new TFlatSpeedButton(form_.get());
  foreign->SetName("Fremd");
  foreign->SetParent(bar_);
  auto names = [&](TComponent* root) {
    std::vector<AnsiString> out;
    bar_->GetChildren([&](TComponent* c) { out.push_back(c->Name()); }, root);
    return out;
  };
  const std::vector<AnsiString> own = names(bar_);
  ASSERT_EQ(own.size(), 16u);
  EXPECT_EQ(own[0], "Bilder");
  EXPECT_EQ(own[1], "scut");
  EXPECT_EQ(own[15], "Fremd");
  EXPECT_EQ(names(form_.get()), std::vector<AnsiString>{"Fremd"});
}

TEST_F(ToolBarTest, MirrorsAndAppliesFormatting) {
  bar_->SetRichEditor(editor_);
  Select(0, 4);
  bar_->sbold->SetDown(true);
  bar_->sbold->Click();
  EXPECT_TRUE(editor_->SelAttributes()->Style().Contains(fsBold));
  Select(5, 4);
  EXPECT_FALSE(bar_->sbold->Down());
  Select(0, 4);
  EXPECT_TRUE(bar_->sbold->Down());
  // Size: 13 is not in the list and shows as text; typing 100 applies 72, letters 8.
  editor_->SelAttributes()->SetSize(13);
  Select(0, 4);
  EXPECT_EQ(bar_->FontSizes->Text(), "13");
  EXPECT_EQ(bar_->FontSizes->ItemIndex(), -1);
  bar_->FontSizes->SetText("100");
  bar_->FontSizes->OnChange(bar_->FontSizes);
  EXPECT_EQ(editor_->SelAttributes()->Size(), 72);
  bar_->FontSizes->SetText("ab");
  bar_->FontSizes->OnChange(bar_->FontSizes);
  EXPECT_EQ(editor_->SelAttributes()->Size(), 8);
  // Colour and alignment.
  bar_->FontColorButton->SetValue(clRed);
  bar_->FontColorButton->OnClick(bar_->FontColorButton);
  EXPECT_EQ(editor_->SelAttributes()->Color(), clRed);
  bar_->sc->OnClick(bar_->sc);
  EXPECT_EQ(editor_->Paragraph()->Alignment(), taCenter);
  EXPECT_TRUE(bar_->sc->Down());
  EXPECT_FALSE(bar_->sl->Down());
  Select(5, 2);
  EXPECT_TRUE(bar_->sc->Down());
  // Freeing the editor unbinds it and hides the bar.
  delete editor_;
  editor_ = nullptr;
  EXPECT_EQ(bar_->RichEditor(), nullptr);
  EXPECT_FALSE(bar_->Visible());
}

// As in the module: the bar and its editor on a page that is not shown. The font list is built when the
// page is first painted, and then selects the last mirrored face that it holds; the buttons show their
// pictures, the letters of bold, italic and underline among them.
TEST_F(ToolBarTest, FontListFollowsTheSelectionOnAHiddenPage) {
  auto* pages = new TPageControl(form_.get());
  pages->SetParent(form_.get());
  pages->SetBounds(0, 0, 500, 300);
  auto* front = new TTabSheet(form_.get());
  front->SetPageControl(pages);
  auto* settings = new TTabSheet(form_.get());
  settings->SetPageControl(pages);
  pages->SetActivePage(front);
  bar_->SetParent(settings);
  editor_->SetParent(settings);
  bar_->SetRichEditor(editor_);
  Select(0, 9);
  editor_->SelAttributes()->SetName("No Such Face");
  Select(0, 4);
  editor_->SelAttributes()->SetName("DejaVu Sans");
  Select(1, 3);
  Select(5, 4);  // a face the list does not hold: the selection stays
  // The drop-down list window is asked directly, past the combo box.
  auto listed = [&] { return SendMessage(bar_->FontName->ListHandle(), LB_GETCOUNT, 0, 0); };
  EXPECT_EQ(listed(), 0);
  pages->SetActivePage(settings);
  Application->ProcessMessages();
  EXPECT_GT(listed(), 5);
  EXPECT_EQ(bar_->FontName->FontName(), "DejaVu Sans");
  const PixelBuffer shown = RenderControl(bar_);
  std::vector<PixelBuffer> letters;
  for (TFlatSpeedButton* b : {bar_->sbold, bar_->sitalic, bar_->sunderline}) {
    EXPECT_GT(DarkPixels(shown, b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height()), 10)
        << b->Name();
    letters.emplace_back(b->Width(), b->Height());
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) letters.back().at(x, y) = shown.at(b->Left() + x, b->Top() + y);
  }
  EXPECT_GT(DifferingPixels(letters[0], letters[1]), 10);  // B against I
  EXPECT_GT(DifferingPixels(letters[0], letters[2]), 10);  // B against U
  // Picking a face in the list applies it.
  Select(0, 4);
  bar_->FontName->SetFontName("Tahoma");
  bar_->FontName->OnChange(bar_->FontName);
  EXPECT_EQ(editor_->SelAttributes()->Name(), "Tahoma");
}

TEST_F(ToolBarTest, ReadOnlyEditorAllowsOnlyCopy) {
  bar_->SetRichEditor(editor_);
  editor_->SetReadOnly(true);
  Select(0, 4);
  bar_->sbold->SetDown(true);
  bar_->sbold->OnClick(bar_->sbold);
  EXPECT_FALSE(editor_->SelAttributes()->Style().Contains(fsBold));
  bar_->FontSizes->SetText("20");
  bar_->FontSizes->OnChange(bar_->FontSizes);
  EXPECT_NE(editor_->SelAttributes()->Size(), 20);
  bar_->scut->OnClick(bar_->scut);
  EXPECT_EQ(editor_->Text(), "eins zwei drei");
  bar_->scopy->OnClick(bar_->scopy);
  EXPECT_EQ(Clipboard()->AsText(), "eins");
  editor_->SetReadOnly(false);
  Select(5, 4);
  bar_->spaste->OnClick(bar_->spaste);
  EXPECT_EQ(editor_->Text(), "eins eins drei");
}

TEST_F(ToolBarTest, AddOnOpensOnlyForARegisteredPlugin) {
  RegisterChannelClasses();
  RegisterClass(TFTolvanChannel::StaticClass());
  bar_->SetRichEditor(editor_);
  TFSimpleRTFAddonClass::Last = nullptr;
  bar_->sBullet->OnClick(bar_->sBullet);
  EXPECT_EQ(TFSimpleRTFAddonClass::Last, nullptr);
  RegisterClass(TFSimpleRTFAddonClass::StaticClass());
  bar_->sBullet->OnClick(bar_->sBullet);
  ASSERT_NE(TFSimpleRTFAddonClass::Last, nullptr);
  TOwned<TForm> window(TFSimpleRTFAddonClass::Last);
  EXPECT_EQ(TFSimpleRTFAddonClass::Last->TargetEditor, editor_);
  const TPoint below = bar_->ClientToScreen(Point(bar_->sBullet->Left(), bar_->sBullet->Top() + 21));
  EXPECT_EQ(window->Left(), below.x);
  EXPECT_EQ(window->Top(), below.y);
  UnRegisterClass(TFSimpleRTFAddonClass::StaticClass());
}

}  // namespace
}  // namespace qz::flattest
