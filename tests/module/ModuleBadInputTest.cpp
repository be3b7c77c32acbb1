// The statement form on bad input: areas that cannot be opened or read, host data that does not load,
// values that do not convert, and corrupt list and template files beside the program.
#include "data/memtable/UmtMemTable.h"
#include "foundation/UCompression.h"
#include "edits/IFloatEdit.h"
#include "flatui/FlatControls.h"
#include "platform/controls/ComCtrls.h"
#include "grid/ExtStringGrid.h"
#include "module/forms/UFunction1.h"
#include "tests/module/ExchangeArea.h"
#include "tests/module/StatementFormFixture.h"
#include "module/forms/core/UBaseStore.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/controls/RichEdit.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

namespace qz {
namespace {

class BadInput : public StatementFormFixture {
 protected:
  AnsiString TableText(const TRows& rows) { return ExchangeTableText(*form_, rows); }
  // The host's 6066 naming the area, as the pipe delivers it.
  void Send6066(const AnsiString& areaName) {
    form_->HostCommand(HostCmdExchangeReady, 0, 0, 0, areaName, form_->HostWindow(), 0);
  }
  // 6066 the way the message loop runs it: an exception that passes goes to the default error display.
  void Send6066ThroughLoop(const AnsiString& areaName) {
    try {
      Send6066(areaName);
    } catch (...) {
      Application->HandleException(nullptr);
    }
  }
  bool ClosePosted() {
    MSG msg;
    return PeekMessage(&msg, form_->Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
  }
};

const AnsiString MapDefekt = "Kalkulation kann nicht gespeichert werden:\r\nMap defekt.";

TEST_F(BadInput, AreaThatCannotBeOpenedGoesToTheDefaultErrorDisplay) {
  // A good order first: a later 6066 that fails must not write into it either.
  TTestArea good(TableText({{"CalcFileName", "", "C:\\a.calc"}, {"ADRESSNAME", "", "Gut"}}));
  Send6066(good.Name());
  ASSERT_TRUE(form_->HasExchangeMap());
  ASSERT_TRUE(messages_.empty());
  const AnsiString goodBefore = good.Bytes();

  Send6066ThroughLoop("qz-badinput-none");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].find("Fehler:"), AnsiString::npos) << messages_[0];  // not the load-failure box
  EXPECT_FALSE(ClosePosted());
  EXPECT_EQ(form_->Caption(), "Gut");
  EXPECT_FALSE(form_->HasExchangeMap());
  EXPECT_FALSE(form_->WriteBack());
  EXPECT_EQ(messages_.back(), MapDefekt);
  EXPECT_EQ(good.Bytes(), goodBefore);
}

// Random bytes that hold no line end, so that they are never taken for an empty text.
AnsiString RandomBytes(std::size_t count, std::uint32_t seed) {
  AnsiString bytes(count, '\0');
  for (char& c : bytes) {
    c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    if (c == '\0' || c == '\r' || c == '\n') c = 'x';
  }
  return bytes;
}

TEST_F(BadInput, OrderLinesThatAreNoOrderLineTextCloseTheFormAndAreNeverWrittenBack) {
  const AnsiString defs = "\"@@DATADEF START@@\"\r\n\"Bezeichnung1\"\r\n\"SecondField\"\r\n";
  const AnsiString noStart = "Die Auftragspositionen sind unlesbar: die Zeile \"@@DATADEF START@@\" fehlt.";
  const AnsiString noHeader = "Die Auftragspositionen sind unlesbar: die Kopfzeile fehlt.";
  struct Case {
    AnsiString compress, data, reason;
  };
  AnsiString packed;
  {
    TStringStream text(defs + "\"@@DATADEF END@@\"\r\n\"Bezeichnung1\",\"SecondField\",\r\n\"Fliesen\",\"\",\r\n"),
        deflated;
    CompressStreamEx(text, deflated, zcFastest, zsZLib);
    packed = deflated.DataString();
  }
  const Case cases[] = {
      {"", "kein Auftrag", noStart},
      {"", defs, noHeader},                                      // end line missing
      {"", defs + "\"@@DATADEF END@@\"\r\n", noHeader},          // header line missing
      {"", RandomBytes(5000, 7), noStart},
      {"1", RandomBytes(5000, 8), noStart},                      // not packed, taken as it stands
      {"1", packed.substr(0, packed.size() / 2),                 // packed, but cut short
       "Die Auftragspositionen sind unlesbar: die gepackten Daten sind besch\xE4" "digt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 40));
    messages_.clear();
    TTestArea area(TableText({{"CANCOMPRESS", "", c.compress}, {"CalcFileName", "", "C:\\a.calc"}, {"DATA", c.data, ""}}));
    const AnsiString before = area.Bytes();
    Send6066(area.Name());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "M\xF6glicher Fehler:\r\n" + c.reason);
    EXPECT_TRUE(ClosePosted());
    EXPECT_FALSE(form_->WriteBack());
    EXPECT_EQ(messages_.back(), MapDefekt);
    EXPECT_EQ(area.Bytes(), before);
  }
}

// Order lines that do not match the order grid load as far as they go and are written back with every
// host column; nothing of one order reaches the next.
TEST_F(BadInput, LenientOrderLinesAreWrittenBackWithEveryHostColumn) {
  const AnsiString head = "\"@@DATADEF START@@\"\r\n\"Bezeichnung1\"\r\n\"Artikelnummer\"\r\n\"Extra\"\r\n"
                          "\"extra\"\r\n\"SummeBetrag\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n"
                          "\"Bezeichnung1\",\"Artikelnummer\",\"Extra\",\"extra\",\"SummeBetrag\",\"SecondField\",\r\n";
  const AnsiString data = head +
                          "\"Fliesen\",\"F1\",\"e1\",\"e2\",\"10,00\",\"lang\",\"zu viel\",\r\n"  // long row
                          "\"Kleber\",\"K1\",\r\n"                                              // short row
                          " \"Silikon\" , \"S1\",\"x\",\"y\",\"5,00\",\"\",\r\n";               // blanks
  TTestArea area(TableText({{"CalcFileName", "", "C:\\a.calc"}, {"DATA", data, ""}}));
  Send6066(area.Name());
  ASSERT_TRUE(messages_.empty()) << messages_[0];
  ASSERT_EQ(form_->ADV->RowCount(), 4);
  EXPECT_EQ(form_->ADV->Cells(0, 1), "Fliesen F1");
  EXPECT_EQ(form_->ADV->Cells(1, 1), "10,00");
  EXPECT_EQ(form_->ADV->Cells(0, 2), "Kleber K1");
  EXPECT_EQ(form_->ADV->Cells(1, 2), "");
  EXPECT_EQ(form_->ADV->Cells(0, 3), "Silikon ");  // the blank behind the quote ends the field
  EXPECT_EQ(form_->ADV->Cells(1, 3), "y");
  ASSERT_TRUE(form_->WriteBack());
  ASSERT_TRUE(form_->LocateKey("DATA"));
  const AnsiString written = form_->MapKM()->FieldByName("ValueA")->AsString();
  EXPECT_EQ(written.substr(written.find("\"Bezeichnung1\",")),
            "\"Bezeichnung1\",\"Artikelnummer\",\"Extra\",\"extra\",\"SummeBetrag\",\"SecondField\",\r\n"
            "\"Fliesen\",\"F1\",\"e1\",\"e2\",\"10,00\",\"lang\",\r\n"
            "\"Kleber\",\"K1\",\"\",\"\",\"\",\"\",\r\n"
            "\"Silikon\",\"\",\"S1\",\"x\",\"y\",\"5,00\",\r\n");

  // A second order without DATA lists no row and writes back no column of the first.
  TTestArea second(TableText({{"CalcFileName", "", "C:\\b.calc"}}));
  Send6066(second.Name());
  ASSERT_TRUE(messages_.empty()) << messages_[0];
  ASSERT_EQ(form_->ADV->RowCount(), 2);
  EXPECT_EQ(form_->ADV->Cells(0, 1), "");
  bool state = false;
  EXPECT_FALSE(form_->ADV->GetCheckBoxState(3, 1, state));
  ASSERT_TRUE(form_->WriteBack());
  ASSERT_TRUE(form_->LocateKey("DATA"));
  EXPECT_EQ(form_->MapKM()->FieldByName("ValueA")->AsString(),
            "\"@@DATADEF START@@\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n,\"SecondField\",\r\n");
}

TEST_F(BadInput, UnknownKeysAndNumbersThatDoNotConvertKeepTheDefaults) {
  TTestArea area(TableText({{"Unbekannt", "blob", "wert"},
                            {"netto", "", "1"},
                            {"Netto", "", "ja"},
                            {"CPSTEUERHIGH", "", "neunzehn"},
                            {"SUMMENETTO", "", "1E99999"},
                            {"SUMMEBRUTTO", "", "12,5,5"},
                            {"ZConditionIndex", "", "99999999999999999999"},
                            {"Screen", "", "zwei"},
                            {"DATE", "", "99.99.9999"},
                            {"ADRESSNAME", "", "Kunde"},
                            {"CalcFileName", "", "C:\\a.calc"}}));
  Send6066(area.Name());
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  EXPECT_FALSE(ClosePosted());
  EXPECT_EQ(form_->Caption(), "Kunde");
  const THostValues& h = form_->Host();
  EXPECT_FALSE(h.Netto);
  EXPECT_EQ(h.SteuerHigh, 0);
  EXPECT_EQ(h.SummeNetto, 0);
  EXPECT_EQ(h.SummeBrutto, 0);
  EXPECT_EQ(h.ZConditionIndex, -1);
  EXPECT_EQ(h.Screen, 0);
  EXPECT_EQ(h.Date, "");
  // No DATA: the grid stays empty, and the table is written back whole, the unknown key included.
  EXPECT_EQ(form_->ADV->RowCount(), 2);
  ASSERT_TRUE(form_->WriteBack());
  const AnsiString written = area.Bytes();
  EXPECT_NE(written.find("Unbekannt"), AnsiString::npos);
  EXPECT_NE(written.find("WRITE"), AnsiString::npos);
}

// Writes the files beside the program for the test and removes them again.
class TFilesBeside {
 public:
  TFilesBeside(const AnsiString& list, const AnsiString& rtf) {
    Write("_TAVOCDLL.HS", list);
    Write("_TAVOCDLL.RTF", rtf);
  }
  ~TFilesBeside() {
    DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.HS");
    DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
  }

 private:
  static void Write(const char* name, const AnsiString& bytes) {
    std::ofstream(TFFunction1::FilesFolder() + name, std::ios::binary) << bytes;
  }
};

TEST_F(BadInput, CorruptListAndTemplateFilesGiveWhatCanBeRead) {
  const AnsiString fliesen = Md5HexDigest("Fliesen"), silikon = Md5HexDigest("Silikon");
  AnsiString binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  const AnsiString list = "\"" + fliesen + "\",\"12,5\",\"1\",\r\n\"" + silikon + "\",\"1E99999\",\"1\",\r\n\"" +
                          Md5HexDigest("Fugen") + "\",\"9999999999999999999999\"\r\n\"ABC\",\"3\r\n" + binary;
  const AnsiString defaultText = form_->PH->Lines()->Text();
  for (const AnsiString& rtf : {AnsiString("{\\rtf1\\ansi {\\b Vorlage \\par"), binary, AnsiString("{\\rtf1}}}}\\bin999999 x")}) {
    TFilesBeside files(list, rtf);
    form_->PH->Lines()->SetText(defaultText);
    form_->ADV->SetRowCount(3);
    form_->ADV->SetCells(0, 1, "Fliesen");
    form_->ADV->SetCells(1, 1, "100,00");
    form_->ADV->AddCheckBox(3, 1, false, false);
    form_->ADV->SetCells(0, 2, "Silikon");
    form_->ADV->SetCells(1, 2, "10,00");
    form_->ADV->AddCheckBox(3, 2, false, false);
    form_->LoadTemplateAndList();
    EXPECT_EQ(form_->ADV->Cells(2, 1), "12,5");
    EXPECT_EQ(form_->ADV->Cells(2, 2), "0");  // a number that does not convert
    EXPECT_EQ(form_->SummeFloat->Text(), "22,50");  // Silikon ticked, whole price
    EXPECT_NE(form_->Store()->Find(Md5HexDigest("Fugen")), nullptr);
    // What was read is saved again as a clean list.
    form_->SaveTemplateAndList(1);
    form_->Store()->Load();
    ASSERT_NE(form_->Store()->Find(silikon), nullptr);
    EXPECT_EQ(form_->Store()->Find(silikon)->Percent, 0);
    EXPECT_EQ(form_->Store()->Find(fliesen)->Percent, 12.5);
  }
  EXPECT_TRUE(messages_.empty());
}

// The user's template file stays as it was unless this run loaded it or the user edited the template.
TEST_F(BadInput, TheUsersTemplateSurvivesARunThatNeitherLoadedNorEditedIt) {
  const AnsiString file = TFFunction1::FilesFolder() + "_TAVOCDLL.RTF";
  const AnsiString userRtf = "{\\rtf1\\ansi Meine Vorlage [Steueranteil]\\par}";
  struct Case {
    const char* name;
    std::function<void()> run;
    bool changed;
  };
  const Case cases[] = {
      {"Esc before any 6066, as without host", [] {}, false},
      {"order lines that do not load",
       [this] {
         TTestArea area(TableText({{"DATA", "kein Auftrag", ""}}));
         Send6066(area.Name());
         ASSERT_TRUE(ClosePosted());
       },
       false},
      {"an area that cannot be opened", [this] { Send6066ThroughLoop("qz-badinput-none"); }, false},
      {"the settings page visited without an edit",
       [this] {
         form_->PageControl1->SelectNextPage(true);
         form_->PageControl1->SelectNextPage(true);
       },
       false},
      {"an edit, then F3",
       [this] {
         form_->PH->SetSelStart(0);
         SendMessage(form_->PH->Handle(), WM_CHAR, 'x', 0);
         Word key = VK_F3;
         form_->FormKeyDown(form_.get(), key, {});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFilesBeside files("", userRtf);
    form_.reset(CreateForm<TFFunction1>(nullptr));
    c.run();
    Word esc = VK_ESCAPE;
    form_->FormKeyDown(form_.get(), esc, {});
    const AnsiString after = FileBytes(file);
    if (c.changed)
      EXPECT_NE(after.find("xDer Lohnanteil"), AnsiString::npos) << after;
    else
      EXPECT_EQ(after, userRtf);
  }
}

// A template loaded from the file is the one saved again, also after the template was filled on write-back.
TEST_F(BadInput, ALoadedTemplateIsSavedAgainUnfilled) {
  TFilesBeside files("", "{\\rtf1\\ansi Meine Vorlage [Steueranteil]\\par}");
  TTestArea area(TableText({{"CalcFileName", "", "C:\\a.calc"}, {"RTFFOOT", "{\\rtf1 alt\\par}", ""}}));
  Send6066(area.Name());
  ASSERT_TRUE(messages_.empty()) << messages_[0];
  form_->fca->Click();
  const AnsiString after = FileBytes(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
  EXPECT_NE(after.find("Meine Vorlage [Steueranteil]"), AnsiString::npos) << after;
  ASSERT_TRUE(form_->LocateKey("RTFFOOT"));
  EXPECT_NE(form_->MapKM()->FieldByName("ValueA")->AsString().find("Meine Vorlage 0,00"), AnsiString::npos);
}

}  // namespace
}  // namespace qz
