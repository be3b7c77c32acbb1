// An editor in an off-screen form with a style sheet of a plain, a bold and a large text style and two
// paragraph styles; the document as RFF bytes for comparing states.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Cp1252.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/edit/RFEdit.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qz::test {

// The document's text as UTF-8 (each item's in its style's code page), "\n" between paragraphs, "<br>"
// between lines of one.
inline std::string DocText(TCustomRFData* data) {
  std::string s;
  for (int i = 0; i < data->ItemCount(); ++i) {
    const TCustomRFItemInfo* item = data->GetItem(i);
    if (i > 0 && !item->GetContinuesPara()) s += item->StartsParagraph() ? "\n" : "<br>";
    s += RFWideStringToUtf8(data->ItemTextToWide(item->ItemText, item->IsUnicode(), data->GetActualStyle(item)));
  }
  return s;
}

// Editing data that notes every format pass: "full" or "partial".
class TProbeEditData : public TRFEditRFData {
 public:
  using TRFEditRFData::TRFEditRFData;
  std::vector<std::string> Passes;
  void ItemsFormatted(int, int, bool partial) override { Passes.push_back(partial ? "partial" : "full"); }
};

class TProbeEdit : public TRichFlowEdit {
 public:
  using TRichFlowEdit::TRichFlowEdit;
  TProbeEditData* Probe() const { return static_cast<TProbeEditData*>(RFData()); }

 protected:
  TRichFlowRFData* CreateData() const override { return new TProbeEditData(const_cast<TProbeEdit*>(this)); }
};

class EditFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
  }
  EditFixture() : style_(nullptr) {
    TFontInfo* plain = style_.TextStyles()->GetItem(0);
    plain->FontName = "Courier New";
    plain->Size = 10;
    Bold = style_.TextStyles()->Count();
    TFontInfo* bold = style_.TextStyles()->Add();
    bold->FontName = "Courier New";
    bold->Size = 10;
    bold->Style = {fsBold};
    Large = style_.TextStyles()->Count();
    TFontInfo* large = style_.TextStyles()->Add();
    large->FontName = "Courier New";
    large->Size = 40;
    Centred = style_.ParaStyles()->Count();
    style_.ParaStyles()->Add()->Alignment = rfaCenter;
    NoWrap = style_.ParaStyles()->Count();
    style_.ParaStyles()->Add()->Options = TRFParaOptions{rfpaoNoWrap};
    style_.UseSound = false;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 500, 400);
    ed_ = new TProbeEdit(form_.get());
    ed_->SetParent(form_.get());
    ed_->SetBounds(0, 0, 400, 300);
    ed_->SetStyle(&style_);
    form_->Show();
    Application->ProcessMessages();
  }
  ~EditFixture() override {
    form_.reset();
    Application->ProcessMessages();
  }

  TRFEditRFData* Data() const { return ed_->EditData(); }
  // Paragraphs of words: "one two", "three four five", "six".
  void FillWords() {
    TRFEditRFData* d = Data();
    d->AddRawText("one ", 0, 0);
    d->AddRawText("two", Bold, -1);
    d->AddRawText("three four ", 0, Centred);
    d->AddRawText("five", Bold, -1);
    d->AddRawText("six", 0, 0);
    ed_->Format();
  }
  std::string RFF() const {
    TMemoryStream stream;
    EXPECT_TRUE(ed_->SaveRFFToStream(&stream, false));
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  // The draw items as "item:offs+len@left,top" after the last format.
  std::string Layout() const {
    std::string s;
    const TRFDrawLines& lines = *Data()->DrawItems();
    for (int i = 0; i < lines.Count(); ++i) {
      const TRFDrawLineInfo* d = lines.GetItems(i);
      s += std::to_string(d->ItemNo) + ":" + std::to_string(d->Offs) + "+" + std::to_string(d->Length) + "@" +
           std::to_string(d->Left) + "," + std::to_string(d->Top) + " ";
    }
    return s + "h" + std::to_string(Data()->DocumentHeight()) + " w" + std::to_string(Data()->DocumentWidth());
  }
  // Blocks of formats dropped on the start of the last line, as another program drops them: the effect answered.
  DWORD DropOnLastLine(const std::vector<std::pair<UINT, std::string>>& blocks) {
    ddtest::FakeDataObject data;
    for (const auto& [format, block] : blocks) data.Offer(format, block);
    const TRFDrawLineInfo* last = Data()->DrawItems()->GetItems(Data()->DrawItems()->Count() - 1);
    const POINT p = ed_->ClientToScreen(POINT{last->Left + 1, last->Top + 3});
    IDropTarget* target = RegisteredDropTarget(ed_->Handle());
    EXPECT_TRUE(target);
    if (!target) return DROPEFFECT_NONE;
    return ddtest::DropCopyAt(target, &data, p);
  }
  // The file list (CF_HDROP) of one file.
  static std::string FileDrop(const std::string& path) {
    DROPFILES header{};
    header.pFiles = sizeof header;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + path + '\0' + '\0';
  }
  // The layout a fresh full format gives the same items.
  std::string FullLayout() {
    Data()->Format(false, true, 0, 0, false, nullptr);
    return Layout();
  }

  TRFStyle style_;
  std::unique_ptr<TForm> form_;
  TProbeEdit* ed_ = nullptr;
  int Bold = 0, Large = 0, Centred = 0, NoWrap = 0;
};

}  // namespace qz::test
