// The module forms off screen: host values, markup of error texts, and the statement form without a host.
#include "edits/FloatEdit.h"
#include "grid/ExtStringGrid.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "module/forms/UFunction1.h"
#include "tests/module/StatementFormFixture.h"
#include "module/forms/UTolvanChannel.h"
#include "module/forms/core/UBaseStore.h"
#include "module/forms/core/UPlaceholders.h"
#include "module/forms/core/UTolvanChannelClass.h"
#include "platform/controls/RichEdit.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace qz {
namespace {

TEST(HostValues, KeysAreReadAsTheHostMeansThem) {
  THostValues h;
  h.Read("ADRESSLONG", "Name\xAC\xACStra\xDF" "e", "");
  h.Read("ZConditionIndex", "x", "");
  h.Read("DATE", "31.02.2024", "");
  h.Read("CANCOMPRESS", "true", "");
  h.Read("CPSTEUERHIGH", "19,5", "");
  h.Read("Browse", "kein", "");
  h.Read("netto", "1", "");  // keys are case-sensitive
  h.Read("InfoFields-9", "neun", "");
  EXPECT_EQ(h.AdressLong, "Name\r\nStra\xDF" "e");
  EXPECT_EQ(h.AdressLongOneLine, "Name Stra\xDF" "e");
  EXPECT_EQ(h.ZConditionIndex, -1);
  EXPECT_EQ(h.Date, "");
  EXPECT_FALSE(h.CanCompress);
  EXPECT_DOUBLE_EQ(static_cast<double>(h.SteuerHigh), 19.5);
  EXPECT_FALSE(h.Browse);
  EXPECT_FALSE(h.Netto);
  EXPECT_EQ(h.InfoFields[9], "neun");
  THostValues fresh;
  EXPECT_EQ(fresh.ZConditionIndex, 0);
}

TEST(Markup, EscapedErrorTextShowsWhole) {
  THTMLLabel label(nullptr);
  label.SetHTMLText("<B>M\xF6glicher Fehler:</B><BR>" + HtmlEscape("Wert <a href=x>klick</a> & mehr"));
  EXPECT_EQ(label.Caption(), "M\xF6glicher Fehler:\r\nWert <a href=x>klick</a> & mehr");
  EXPECT_EQ(MarkupToPlainText("<B>Artikel</B>"), "Artikel");
}

using StatementForm = StatementFormFixture;

TEST_F(StatementForm, WithoutHostShowsEmptyGridAndDefaultTemplate) {
  EXPECT_EQ(form_->ADV->RowCount(), 5);
  EXPECT_EQ(form_->ADV->Cells(0, 0), "<B>Artikel</B>");
  EXPECT_EQ(form_->ADV->Cells(3, 0), "<B>\xA7 35a</B> Anhaken");
  EXPECT_EQ(form_->PH->Lines()->Text(), DefaultTemplateText());
  EXPECT_FALSE(form_->HasExchangeMap());
  EXPECT_FALSE(form_->SaveExchangeMap());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Kalkulation kann nicht gespeichert werden:\r\nMap defekt.");
}

TEST_F(StatementForm, SumFieldIsRightAligned) {
  EXPECT_NE(GetWindowLong(form_->SummeFloat->Handle(), GWL_STYLE) & ES_RIGHT, 0);
}

TEST_F(StatementForm, RememberedListIsReleasedWithTheForm) {
#ifdef __SANITIZE_ADDRESS__
  for (const char* article : {"Fliesen", "Silikon", "Fugenmasse"}) form_->Store()->Put(Md5HexDigest(article), true, 30);
  ASSERT_EQ(form_->Store()->Count(), 3);
  form_.reset();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
  GTEST_SKIP() << "needs LeakSanitizer";
#endif
}

TEST_F(StatementForm, SumFollowsTicksAndPercentages) {
  TExtStringGrid* grid = form_->ADV;
  grid->SetCells(1, 1, "100,00");
  grid->SetCells(2, 1, "30");
  grid->SetCells(1, 2, "1.000,00");
  grid->AddCheckBox(3, 1, false, false);
  grid->AddCheckBox(3, 2, false, false);
  auto tick = [grid](int row) {  // Space on the tick, as the user gives it
    grid->SetCol(3);
    grid->SetRow(row);
    SendMessage(grid->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  };
  tick(1);
  EXPECT_EQ(form_->SummeFloat->Text(), "30,00");
  tick(2);
  EXPECT_EQ(form_->SummeFloat->Text(), "1030,00");
}

TEST_F(StatementForm, ResizeKeepsTheArticleColumnReadable) {
  form_->ADV->SetAlign(alNone);
  form_->ADV->SetWidth(100);
  form_->FormResize(form_.get());
  EXPECT_GE(form_->ADV->ColWidths(0), 60);
  form_->ADV->SetWidth(800);
  form_->FormResize(form_.get());
  int total = 0;
  for (int col = 0; col < 4; ++col) total += form_->ADV->ColWidths(col);
  EXPECT_EQ(total, 770);
}

TEST_F(StatementForm, TemplateEditorFillsPlaceholdersWholeWordOnly) {
  form_->PH->Lines()->SetText("[Steueranteil] x[Steueranteil]\r\n[Originaltext]");
  TRichTemplateEditor editor(form_->PH);
  TPlaceholderTexts values;
  values[5] = "7,00";
  TStringStream footer("{\\rtf1\\ansi Alt [Summe total Netto]\\par}");
  values[7] = "5.000,00";
  ReplacePlaceholders(editor, values, footer);
  AnsiString text = form_->PH->Lines()->Text();
  EXPECT_NE(text.find("7,00"), AnsiString::npos) << text;
  EXPECT_NE(text.find("Alt 5.000,00"), AnsiString::npos) << text;
  EXPECT_EQ(text.find("[Originaltext]"), AnsiString::npos) << text;
}

class TFTestChannel : public TFTolvanChannel {
  QZ_CLASS(TFTestChannel, TFTolvanChannel)

 public:
  using TFTolvanChannel::TFTolvanChannel;
  void ChannelStart() override { ChannelPost("gestartet", 1, 2); }
};

TEST(PluginClasses, ChannelFormsAreFoundByNameAndPostToTheirHandler) {
  InitGui();
  RegisterModuleForms();
  RegisterClass(TFTestChannel::StaticClass());
  TClass cls = nullptr;
  EXPECT_TRUE(FindPluginClass("TFTolvanChannel", cls));
  EXPECT_FALSE(FindPluginClass("TFFunction1", cls));  // a form, but no plug-in
  EXPECT_EQ(cls, TFFunction1::StaticClass());
  ASSERT_TRUE(FindPluginClass("TFTestChannel", cls));

  // Made by name like a plug-in: a form without a stored description.
  TOwned<TFTolvanChannel> channel(CreateClassByName<TFTolvanChannel>("TFTestChannel"));
  channel->AfterConstruction();
  std::vector<std::tuple<AnsiString, Integer, Integer>> posted;
  channel->ChannelStart();  // no handler yet: nothing happens
  channel->OnChannel = [&](const AnsiString& text, Integer a, Integer b) { posted.emplace_back(text, a, b); };
  channel->ChannelStart();
  channel->ChannelPost("Text", 3, -4);
  EXPECT_EQ(posted, (std::vector<std::tuple<AnsiString, Integer, Integer>>{{"gestartet", 1, 2}, {"Text", 3, -4}}));
}

}  // namespace
}  // namespace qz
