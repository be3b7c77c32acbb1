/*
 * Checks how a document stores items that hold a live control, and what it gives for them as text
 * and HTML. The fixture's Save and Load run the same document through RFF in memory, so a Load
 * replaces the items the test added before. RFFOptions decides whether the control's body is
 * written, in which form, and whether unknown classes are tolerated; callbacks on the document
 * supply a missing control or its exported text.
 */
#include "richtext/model/RFControlItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/controls/ControlClasses.h"
#include "platform/controls/StdCtrls.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace std::string_literals;

class RFControlItems : public ::testing::Test {
 protected:
  // Loading creates controls by class name, so the classes must be registered first. TStringList
  // is added as a class that can be found but is no control.
  RFControlItems() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    RegisterControlClasses();
    RegisterClasses({TStringList::StaticClass()});
  }
  TRFControlItemInfo* AddButton(const char* caption) {
    auto* button = new TButton(nullptr);
    button->SetCaption(caption);
    button->SetWidth(75);
    TRFControlItemInfo* item = TRFControlItemInfo::CreateWithControl(button, 0);
    doc_.AddItem("ctl", item);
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
  // Declared before doc_, which keeps its address: the style is then built first and destroyed
  // last.
  TRFStyle style_;
  TRFDocument doc_;
};

TEST_F(RFControlItems, RecordsWithTheComponentReadBackByteForByte) {
  TRFControlItemInfo* item = AddButton("OK");
  item->Resizable = true;
  item->Visible = false;
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(rffoSaveControlsBody | binary);
    const AnsiString rff = Save();
    // The 5 counts the lines that follow: name, class, two properties and the body. The later
    // field is 2 for a binary body and 0 for a hexadecimal one.
    const std::string head = "-8 1 3\r\n-5 5 0 0 "s + (binary ? "2" : "0") +
                             " 0 0\r\nctl\r\nTButton\r\nresizable=1\r\nvisible=0\r\n";
    EXPECT_EQ(rff.substr(0, head.size()), head);
    ASSERT_TRUE(Load(rff)) << binary;
    auto* read = dynamic_cast<TRFControlItemInfo*>(doc_.GetItem(0));
    ASSERT_TRUE(read && read->Control);
    EXPECT_EQ(static_cast<TButton*>(read->Control.get())->Caption(), "OK");
    EXPECT_FALSE(read->Visible);
    // Saving the loaded item again also covers the body, which the head comparison leaves out.
    EXPECT_EQ(Save(), rff) << binary;
  }
  // without the body the application is asked for the control
  doc_.RFFOptions = 0;
  const AnsiString bodiless = Save();
  // Class and body are gone, so the line count falls from 5 to 3 and the body field is 1.
  EXPECT_EQ(bodiless, "-8 1 3\r\n-5 3 0 0 1 0 0\r\nctl\r\nresizable=1\r\nvisible=0\r\n");
  std::vector<AnsiString> asked;
  doc_.OnRFFControlNeeded = [&](const AnsiString& name, const TRFTag&) -> TControl* {
    asked.push_back(name);
    return new TButton(nullptr);
  };
  ASSERT_TRUE(Load(bodiless));
  EXPECT_EQ(asked, std::vector<AnsiString>{"ctl"});
  EXPECT_EQ(doc_.ItemCount(), 1);
}

TEST_F(RFControlItems, UnknownClassesAndControlTexts) {
  struct Case {
    const char* className;
    TRFFOptions options;
    bool ok;
  } cases[] = {{"TNoSuchControl", 0, false},
               {"TNoSuchControl", rffoIgnoreUnknownCtrls, true},
               {"TStringList", 0, false}};  // registered, but no control
  for (const Case& c : cases) {
    doc_.RFFOptions = c.options;
    EXPECT_EQ(Load("-8 1 3\r\n-5 3 0 0 0 0 0\r\nctl\r\n"s + c.className + "\r\n545046300000\r\n"), c.ok) << c.className;
    // The warning is set even when the option lets the load succeed.
    EXPECT_EQ(doc_.RFFWarnings, rffwUnknownCtrls);
    EXPECT_EQ(doc_.ItemCount(), 0);  // an item without a control is left out
  }
  doc_.RFFOptions = rffoIgnoreUnknownCtrls;
  // The option forgives an unknown class, not a damaged body.
  EXPECT_FALSE(Load("-8 1 3\r\n-5 3 0 0 0 0 0\r\nctl\r\nTNoSuch\r\nXYZ\r\n"));  // bad hexadecimal
  AddButton("B")->PercentWidth = 150;
  // Index 0 is the new button only because the failed load left no item behind.
  auto* item = static_cast<TRFControlItemInfo*>(doc_.GetItem(0));
  EXPECT_FALSE(item->QueryBoolInContext(6, &style_));
  EXPECT_EQ(item->AsText(0, &doc_, false), "");
  // Without this handler the control has no text. HTML export asks with format 1 and AsText with
  // another value, so only the HTML gets the tag, which is written unescaped.
  doc_.OnSaveComponentToFile = [](std::string_view, TComponent* c, int format) {
    return AnsiString(format == 1 ? "<b>" : "") + static_cast<TButton*>(c)->Caption();
  };
  EXPECT_EQ(item->AsText(0, &doc_, false), "B");
  TStringStream html;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&html, "", "", rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0));
  EXPECT_EQ(html.DataString(), "<div><b>B</div>\r\n");
}

}  // namespace
}  // namespace qz
