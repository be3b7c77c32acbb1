// The print component: margins at the printer's resolution, pagination, headers, footers, footnotes and
// pages printed to a PDF file (checked with pdfinfo and pdftotext).
#include "richtext/tables/print/RFPrint.h"
#include "richtext/tables/table/RFTablePrint.h"

#include "platform/classes/Streams.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Metafile.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFImageListItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "tests/richtext_model/NoteFixture.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string PageText(const fs::path& file, int page) {
  const std::string n = std::to_string(page);
  return CommandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + file.string() + "' -");
}

class RFPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
    RFTableStartup();
    RegisterControlClasses();
  }
  RFPrintTest() : style_(nullptr) {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    font->FontName = "Arial";
    font->Size = 10;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    for (TCustomRichFlow** rf : {&source_, &header_, &footer_}) {
      *rf = new TCustomRichFlow(form_.get());
      (*rf)->SetParent(form_.get());
      (*rf)->SetBounds(0, 0, 300, 200);
      (*rf)->SetStyle(&style_);
    }
    print_ = new TRFPrint(form_.get());
    file_ = fs::temp_directory_path() / ("qz-rfprint-" + std::to_string(getpid()) + ".pdf");
    printer_ = new TPrinter;
    printer_->FileName = file_.string();
    delete SetPrinter(printer_);
  }
  ~RFPrintTest() override {
    form_.reset();
    delete SetPrinter(nullptr);
    if (!getenv("QZ_KEEP_PDF")) fs::remove(file_);
  }
  void Lines(int count, const std::string& prefix = "Absatz ") {
    for (int i = 1; i <= count; ++i)
      source_->AddTextNL(prefix + std::to_string(i) + " mit etwas Text zum Drucken", 0, 0, 0);
  }
  // A footnote at the end of the last paragraph.
  void Footnote(const char* words) {
    AddNoteItem<TRFFootnoteItemInfo>(source_->RFData(), words);
  }
  TPrintableRFData* Data() { return print_->Data(); }
  // A decimal list level in Arial 10 with the given format, and a paragraph of its marker (list number 0,
  // level 0) and "Listentext" in the source; answers the level for further settings.
  TRFListLevel* AddListLine(const char* format, Integer startFrom, bool reset, Integer paraNo = 0) {
    TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
    level->ListType = rflstDecimal;
    level->FormatString = format;
    level->Font()->SetName("Arial");
    level->Font()->SetSize(10);
    TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(source_->RFData(), 0, 0, startFrom, reset);
    marker->ParaNo = paraNo;
    source_->RFData()->AddItem("", marker);
    TCustomRFItemInfo* text = CreateRichFlowItem(0, source_->RFData());
    text->ParaNo = -1;
    source_->RFData()->AddItem("Listentext", text);
    return level;
  }
  // The same in a right-to-left paragraph.
  TRFListLevel* AddRightToLeftListLine(const char* format, Integer startFrom, bool reset) {
    style_.ParaStyles()->Add()->BiDiMode = rfbdRightToLeft;
    return AddListLine(format, startFrom, reset, style_.ParaStyles()->Count() - 1);
  }
  // The source with a header and a footer line on every page, and "Seite n von m" drawn by the page event,
  // m being *pageCount when the page is drawn.
  void WithHeaderFooterAndPageNumbers(const int* pageCount) {
    header_->AddTextNL("Kopfzeile Angebot", 0, 0, 0);
    footer_->AddTextNL("Fusszeile Handwerk", 0, 0, 0);
    print_->AssignSource(source_);
    print_->SetHeader(header_);
    print_->SetFooter(footer_);
    print_->OnPagePostpaint = [pageCount](TRFPrint*, Integer pageNo, TCanvas* canvas, bool, TRect& pageRect,
                                          TRect&) {
      canvas->Font()->SetName("Arial");
      canvas->Font()->SetSize(9);
      canvas->TextOut(pageRect.right - 1200, pageRect.bottom - 150,
                      "Seite " + std::to_string(pageNo) + " von " + std::to_string(*pageCount));
    };
  }
  // The text of each page of the printed file, which must have pageCount pages and the title, each page
  // its header, footer and number.
  std::vector<std::string> PrintedPages(int pageCount, const std::string& title) {
    const std::string info = CommandOutput("pdfinfo '" + file_.string() + "'");
    EXPECT_NE(info.find("Pages:           " + std::to_string(pageCount) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(title), std::string::npos);
    std::vector<std::string> pages;
    for (int page = 1; page <= pageCount; ++page) {
      const std::string& text = pages.emplace_back(PageText(file_, page));
      EXPECT_NE(text.find("Kopfzeile Angebot"), std::string::npos) << "page " << page;
      EXPECT_NE(text.find("Fusszeile Handwerk"), std::string::npos) << "page " << page;
      EXPECT_NE(text.find("Seite " + std::to_string(page) + " von " + std::to_string(pageCount)), std::string::npos)
          << "page " << page;
    }
    return pages;
  }

  TRFStyle style_;
  TOwned<TForm> form_;
  TCustomRichFlow *source_ = nullptr, *header_ = nullptr, *footer_ = nullptr;
  TRFPrint* print_ = nullptr;
  TPrinter* printer_ = nullptr;
  fs::path file_;
};

TEST_F(RFPrintTest, StartsWithItsDefaults) {
  EXPECT_EQ(print_->LeftMarginMM(), 20);
  EXPECT_EQ(print_->RightMarginMM(), 20);
  EXPECT_EQ(print_->TopMarginMM(), 20);
  EXPECT_EQ(print_->BottomMarginMM(), 20);
  EXPECT_EQ(print_->HeaderYMM(), 10);
  EXPECT_EQ(print_->FooterYMM(), 10);
  EXPECT_EQ(print_->ColorMode(), rfcmPrinterColor);
  EXPECT_TRUE(print_->PreviewCorrection);
  EXPECT_EQ(print_->FixMarginsMode, rffmmAutoCorrect);
  EXPECT_FALSE(print_->ClipMargins);
  EXPECT_FALSE(print_->MirrorMargins());
  EXPECT_FALSE(print_->RichFlow->Visible());
  EXPECT_EQ(print_->RichFlow->ControlFlags & 0x0D67, 0x0166);  // no jumps or style resolution; printing flags
  print_->SetColorMode(rfcmGrayScale);
  EXPECT_EQ(Data()->GetColorMode(), rfcmGrayScale);  // the value lives in the printable data
}

TEST_F(RFPrintTest, MarginsInMillimetresBecomeDevicePixels) {
  struct Case {
    int offset, leftMM;
    TRFFixMarginsMode mode;
    Integer left, right;
  } cases[] = {
      {100, 20, rffmmAutoCorrect, 372, 372},  // MulDiv(20, 3000, 127) - 100
      {100, 2, rffmmAutoCorrect, 0, 319},     // 47 - 100 = -53: moved out, taken from the right
      {100, 2, rffmmIgnore, -53, 372},
      {0, 20, rffmmAutoCorrect, 472, 472},
  };
  Lines(3);
  print_->AssignSource(source_);
  for (const Case& c : cases) {
    printer_->DeviceMode().dmPhysicalOffsetX = printer_->DeviceMode().dmPhysicalOffsetY = c.offset;
    print_->SetLeftMarginMM(c.leftMM);
    print_->FixMarginsMode = c.mode;
    print_->FormatPages();
    EXPECT_EQ(Data()->LeftMarginPx, c.left) << c.leftMM << " mm";
    EXPECT_EQ(Data()->RightMarginPx, c.right) << c.leftMM << " mm";
    EXPECT_EQ(Data()->TopMarginPx, 472 - c.offset);
  }
}

TEST_F(RFPrintTest, MirroredMarginsAlternateAndTheAreaKeepsAPixel) {
  Lines(3);
  print_->AssignSource(source_);
  print_->SetRightMarginMM(30);
  print_->SetMirrorMargins(true);
  print_->FormatPages();
  EXPECT_EQ(Data()->GetPrintAreaLeft(1), 472);
  EXPECT_EQ(Data()->GetPrintAreaLeft(2), MulDiv(30, 3000, 127));
  EXPECT_EQ(Data()->GetPrintAreaLeft(3), 472);
  print_->SetLeftMarginMM(150);
  print_->SetRightMarginMM(150);
  print_->SetTopMarginMM(200);
  print_->SetBottomMarginMM(200);
  EXPECT_GE(print_->FormatPages(), 1);
  EXPECT_EQ(Data()->ClientWidth, 1);
  EXPECT_EQ(Data()->ClientHeight, 1);
}

TEST_F(RFPrintTest, TheDocumentsPageSetUpGivesPaperAndMargins) {
  Lines(3);
  TRFDocParameters* page = source_->GetDocParameters();
  page->Units = rfuCentimeters;
  page->PageWidth = 27.94;  // Letter laid down
  page->PageHeight = 21.59;
  page->LeftMargin = 1.27;
  page->RightMargin = 2.54;
  page->TopMargin = 0.635;
  page->BottomMargin = 5.08;
  page->MirrorMargins = true;
  print_->AssignSource(source_);
  print_->FormatPages();
  HDC dc = Data()->MeasureCanvas->Handle();
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 6600);  // 11 inches at 600 dpi
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 5100);
  EXPECT_EQ(std::vector<Integer>({Data()->LeftMarginPx, Data()->RightMarginPx, Data()->TopMarginPx, Data()->BottomMarginPx,
                                  Data()->GetPrintAreaLeft(2)}),
            std::vector<Integer>({300, 600, 150, 1200, 600}));
  EXPECT_EQ(print_->LeftMarginMM(), 13);
  print_->Print("Seite");
  EXPECT_NE(CommandOutput("pdfinfo '" + file_.string() + "'").find("792 x 612 pts"), std::string::npos);
  // margins the program sets afterwards take the place of the document's
  print_->SetLeftMarginMM(20);
  print_->FormatPages();
  EXPECT_EQ(Data()->LeftMarginPx, 472);
  EXPECT_EQ(Data()->RightMarginPx, 600);
}

TEST_F(RFPrintTest, WithoutAPrinterFormattingIsAnError) {
  Lines(1);
  print_->AssignSource(source_);
  printer_->DeviceMode().dmDeviceName[0] = '\0';
  try {
    print_->FormatPages();
    FAIL() << "no error";
  } catch (const ERichFlowError& e) {
    EXPECT_STREQ(e.what(), "No printer is available");
  }
  EXPECT_THROW(print_->DrawPage(1, printer_->Canvas()), ERichFlowError);  // no pages
}

TEST_F(RFPrintTest, PagesFollowEachOtherAndBreakWhereItemsAskForIt) {
  Lines(150);
  source_->RFData()->GetItem(120)->ItemFlags |= rfioPageBreakBefore;
  print_->AssignSource(source_);
  const int pages = print_->FormatPages();
  ASSERT_GE(pages, 3);
  TRFPageCollection* p = Data()->Pages.get();
  EXPECT_EQ(p->GetPage(0)->FirstDrawItem, 0);
  bool breakSeen = false;
  for (int i = 0; i < pages; ++i) {
    const TRFPageInfo* page = p->GetPage(i);
    EXPECT_LE(page->ContentHeight, Data()->ClientHeight) << "page " << i + 1;
    EXPECT_GT(page->ContentHeight, 0) << "page " << i + 1;
    if (i > 0) {
      EXPECT_GT(page->FirstDrawItem, p->GetPage(i - 1)->FirstDrawItem);
      EXPECT_TRUE(Data()->DrawItems()->GetItems(page->FirstDrawItem)->FromNewLine);
    }
    breakSeen |= Data()->DrawItems()->GetItems(page->FirstDrawItem)->ItemNo == 120;
  }
  EXPECT_TRUE(breakSeen);
  EXPECT_THROW(Data()->CheckPageNo(pages + 1), ERichFlowError);
  EXPECT_THROW(Data()->CheckPageNo(0), ERichFlowError);
}

TEST_F(RFPrintTest, KeepOptionsMoveTheBreakBack) {
  TParaInfo* keep = style_.ParaStyles()->Add();
  const int keepNo = style_.ParaStyles()->Count() - 1;
  Lines(150);
  print_->AssignSource(source_);
  print_->FormatPages();
  const int plain = Data()->Pages->GetPage(1)->FirstDrawItem;  // one line per paragraph: draw item = paragraph
  ASSERT_GT(plain, 2);
  struct Case {
    TRFParaOptions options;
    int expected;
  } cases[] = {
      {TRFParaOptions{rfpaoKeepWithNext}, plain - 1},  // the last paragraph goes along with the next
      {TRFParaOptions{rfpaoKeepLinesTogether}, plain},  // one line each: nothing to keep
      {TRFParaOptions{}, plain},
  };
  for (const Case& c : cases) {
    keep->Options = c.options;
    source_->RFData()->GetItem(plain - 1)->ParaNo = keepNo;
    print_->AssignSource(source_);
    print_->FormatPages();
    EXPECT_EQ(Data()->Pages->GetPage(1)->FirstDrawItem, c.expected);
  }
  // A paragraph that starts a page with page-break-before stops the move.
  keep->Options = TRFParaOptions{rfpaoKeepWithNext};
  source_->RFData()->GetItem(plain)->ItemFlags |= rfioPageBreakBefore;
  print_->AssignSource(source_);
  print_->FormatPages();
  EXPECT_EQ(Data()->Pages->GetPage(1)->FirstDrawItem, plain);
}

// Paragraphs whose last word ends ever closer to the right margin, in steps narrower than a space: with a space
// after that word each prints on as many lines, and the pages break at the same paragraphs, as without it.
TEST_F(RFPrintTest, ASpaceEndingAParagraphNeverAddsALineOnPaper) {
  auto layout = [&](const char* end) {
    source_->Clear();
    std::string words;
    for (int i = 0; i < 9; ++i) words += "Drucken ";
    for (int k = 1; k <= 60; ++k) source_->AddTextNL(words + std::string(k, 'i') + end, 0, 0, 0);
    print_->AssignSource(source_);
    const int pages = print_->FormatPages();
    std::vector<int> lines(static_cast<std::size_t>(Data()->ItemCount()), 0), pageStarts;
    for (int i = 0; i < Data()->DrawItems()->Count(); ++i)
      lines[static_cast<std::size_t>(Data()->DrawItems()->GetItems(i)->ItemNo)] +=
          Data()->DrawItems()->GetItems(i)->FromNewLine;
    for (int p = 1; p < pages; ++p)
      pageStarts.push_back(Data()->DrawItems()->GetItems(Data()->Pages->GetPage(p)->FirstDrawItem)->ItemNo);
    return std::pair(lines, pageStarts);
  };
  const auto [plainLines, plainPages] = layout("");
  ASSERT_GT(*std::max_element(plainLines.begin(), plainLines.end()), 1) << "the paragraphs wrap";
  const auto [spacedLines, spacedPages] = layout(" ");
  EXPECT_EQ(spacedLines, plainLines);
  EXPECT_EQ(spacedPages, plainPages);
}

TEST_F(RFPrintTest, APrintedPageSavesAsRFFOfItsLines) {
  Lines(150);
  print_->AssignSource(source_);
  ASSERT_GE(print_->FormatPages(), 2);
  int first = 0, last = 0;
  Data()->GetPageDrawItems(2, first, last);
  TMemoryStream stream;
  ASSERT_TRUE(SavePageAsRFF(Data(), &stream, 2, clNone, nullptr, nullptr));
  EXPECT_FALSE(Data()->State[dsSavingPage]);
  stream.SetPosition(0);
  TCustomRFData* page = header_->RFData();
  ASSERT_TRUE(page->LoadRFFFromStream(&stream, nullptr));
  ASSERT_EQ(page->ItemCount(), last - first + 1);
  EXPECT_EQ(page->GetItem(0)->ItemText, Data()->GetItem(Data()->DrawItems()->GetItems(first)->ItemNo)->ItemText);
}

// A printed part whose record says that its first paragraph continues a list lays that paragraph out at the
// list level's indent (the line goes on after the marker of an earlier page); without it, at the margin.
TEST_F(RFPrintTest, APrintedPartContinuingAListIndentsItsFirstParagraphAsTheList) {
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->MarkerIndent = level->LeftIndent = 60;
  source_->AddTextNL("Fortsetzung des Listenpunkts", 0, 0, 0);
  print_->AssignSource(source_);
  const auto firstLeft = [&](Integer listNo) {
    TRFLayoutInfo layout;
    layout.FirstParaCut = layout.LastParaCut = 1;
    layout.CutParaListNo = listNo;
    layout.CutParaLevel = 0;
    print_->RichFlow->ApplyLayoutInfo(&layout);
    EXPECT_TRUE(Data()->State[dsLastLineContinues]);
    EXPECT_EQ(print_->FormatPages(), 1);
    return Data()->DrawItems()->GetItems(0)->Left - RFScreenToDeviceX(Data()->GetLeftMargin(), Data()->Res);
  };
  EXPECT_EQ(firstLeft(-1), 0);
  EXPECT_FALSE(Data()->State[dsContinuesList]);
  EXPECT_EQ(firstLeft(0), RFScreenToDeviceX(60, Data()->Res));
  EXPECT_TRUE(Data()->State[dsContinuesList]);
}

TEST_F(RFPrintTest, ARightToLeftListLineMovesByTheMarkerAsPrinted) {
  TRFListLevel* level = AddRightToLeftListLine("(%0:s)", 12345, true);
  level->MarkerAlignment = rfmaRight;  // the marker stands right of its place: the line moves by its width
  level->MarkerIndent = 40;
  auto* marker = static_cast<TRFMarkerItemInfo*>(source_->RFData()->GetItem(source_->RFData()->ItemCount() - 2));
  // The item's own measure, of the screen's last formatting, is not the printer's.
  source_->SetWidth(200);
  source_->Format();
  ASSERT_GT(marker->HorzOffset, 30);
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  const TRFScreenDeviceRes& res = Data()->Res;
  ASSERT_EQ(res.ppixDevice, 600);
  // The line (left aligned) begins as far from the text area's left, counted in widths of its marker, on
  // paper as on the screen: each formatting moves it by the marker as it measured it.
  const auto lineOffset = [](TCustomRFFormattedData* data, Integer margin) {
    Integer left = INT32_MAX;
    for (int i = 0; i < data->DrawItems()->Count(); ++i) left = std::min(left, data->DrawItems()->GetItems(i)->Left);
    return left - margin;
  };
  TCustomRFFormattedData* screen = source_->RFData();
  const Integer screenMarker = screen->DrawItems()->GetItems(0)->Width;
  const Integer paperMarker = Data()->DrawItems()->GetItems(0)->Width;
  EXPECT_EQ(lineOffset(screen, screen->GetLeftMargin()), 2 * screenMarker);
  EXPECT_EQ(lineOffset(Data(), RFScreenToDeviceX(Data()->GetLeftMargin(), res)), 2 * paperMarker);
  EXPECT_NE(paperMarker, RFScreenToDeviceX(screenMarker, res));  // the measures differ
}

TEST_F(RFPrintTest, PrintingUsesItsOwnCopyOfTheBackground) {
  Lines(1);
  source_->SetBackgroundStyle(bsTiledAndScrolled);
  print_->AssignSource(source_);
  EXPECT_EQ(print_->RichFlow->BackgroundStyle(), bsTiled);
  EXPECT_EQ(source_->BackgroundStyle(), bsTiledAndScrolled);
}

TEST_F(RFPrintTest, DocumentWithHeaderFooterAndFootnotesPrintsToPdf) {
  Lines(4);
  Footnote("Fussnote eins");
  Lines(1700, "Zeile ");
  Footnote("Fussnote zwei");
  source_->AddTextNL("Schluss", 0, 0, 0);
  int pageCount = 0;
  WithHeaderFooterAndPageNumbers(&pageCount);
  print_->ClipMargins = true;
  int formatted = 0;
  print_->OnFormatting = [&](TCustomRichFlow*, Integer page, TRFPrintingStep) { formatted = page; };
  std::vector<int> sent;
  print_->OnSendingToPrinter = [&](TCustomRichFlow*, Integer page, TRFPrintingStep) { sent.push_back(page); };
  pageCount = print_->FormatPages();
  ASSERT_GE(pageCount, 25);
  EXPECT_EQ(formatted, pageCount);
  print_->Print("Angebot 2026", 1);
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(pageCount) + 1);

  const std::vector<std::string> pages = PrintedPages(pageCount, "Angebot 2026");
  int firstNote = 0, secondNote = 0, lastLine = 0;
  for (int page = 1; page <= static_cast<int>(pages.size()); ++page) {
    const std::string& text = pages[page - 1];
    if (text.find("Fussnote eins") != std::string::npos) firstNote = page;
    if (text.find("Fussnote zwei") != std::string::npos) secondNote = page;
    if (text.find("Zeile 1700 ") != std::string::npos) lastLine = page;
  }
  EXPECT_EQ(firstNote, 1);              // the footnote on the page of its reference
  EXPECT_EQ(secondNote, lastLine);      // at the bottom of the page that ends with its reference
  EXPECT_EQ(PageText(file_, 1).find("Fussnote zwei"), std::string::npos);
  // The footnote stands below the text of its page.
  const std::string first = PageText(file_, 1);
  EXPECT_LT(first.find("Absatz 4"), first.find("Fussnote eins"));
  EXPECT_EQ(first.find("?"), std::string::npos);  // the footnote's own number, not the placeholder
}

// "Preis", a footnote and " netto" on paper, with a second footnote inserted before the first: the numbers
// keep their room, their box ending before the next word's, and the reference in the first footnote's text
// shows its new number.
TEST_F(RFPrintTest, FootnoteNumbersKeepTheirRoomAndRenumberOnPaper) {
  TCustomRFData* doc = source_->RFData();
  doc->AddAnsiText("Preis", 0, {}, 0);
  Footnote("Fussnote alt");
  doc->AddAnsiText(" netto", 0, {}, -1);
  auto* inserted = TRFFootnoteItemInfo::CreateEx(doc, 0, 0, false);
  inserted->NoteDocument->AddItem("", TRFNoteReferenceItemInfo::CreateEx(inserted->NoteDocument.get(), 0));
  inserted->NoteDocument->AddAnsiText("Fussnote neu", 0, {}, -1);
  inserted->SetContinuesPara(true);
  int index = 1;
  doc->InsertItemObject(index, "", inserted);
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  print_->Print("Preis", 1);

  std::string text = PageText(file_, 1);
  std::erase(text, ' ');
  EXPECT_NE(text.find("Preis12netto"), std::string::npos) << text;
  EXPECT_NE(text.find("1Fussnoteneu"), std::string::npos) << text;
  EXPECT_NE(text.find("2Fussnotealt"), std::string::npos) << text;

  struct Word {
    double xMin, yMin, xMax;
    std::string text;
  };
  std::vector<Word> words;
  const std::string boxes = CommandOutput("pdftotext -bbox -f 1 -l 1 '" + file_.string() + "' -");
  for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
    const auto attribute = [&](const std::string& name) {
      return std::stod(boxes.substr(boxes.find(name + "=\"", at) + name.size() + 2));
    };
    const std::size_t text = boxes.find('>', at) + 1;
    words.push_back({attribute("xMin"), attribute("yMin"), attribute("xMax"),
                     boxes.substr(text, boxes.find('<', text) - text)});
  }
  const auto netto = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "netto"; });
  ASSERT_NE(netto, words.end()) << boxes;
  const auto numbers = std::find_if(words.begin(), words.end(), [&](const Word& w) {
    return w.text.ends_with("12") && std::abs(w.yMin - netto->yMin) < 2;
  });
  ASSERT_NE(numbers, words.end()) << boxes;
  EXPECT_LE(numbers->xMax, netto->xMin);
}

TEST_F(RFPrintTest, FootnotesAreNumberedPerPageAsTheStyleAsks) {
  // Three footnotes on page 1, two on page 2.
  for (int i = 1; i <= 5; ++i) {
    Lines(1, "Absatz " + std::to_string(i) + " ");
    if (i == 4) source_->RFData()->GetItem(source_->RFData()->ItemCount() - 1)->ItemFlags |= rfioPageBreakBefore;
    Footnote(("Fussnote " + std::to_string(i)).c_str());
  }
  struct Case {
    bool pageReset;
    TRFSeqType numbering;
    std::vector<std::string> numbers;  // of the five footnotes as printed
  };
  const Case cases[] = {
      {true, rfseqDecimal, {"1", "2", "3", "1", "2"}},
      {false, rfseqDecimal, {"1", "2", "3", "4", "5"}},
      {true, rfseqUpperRoman, {"I", "II", "III", "I", "II"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbers[3] + c.numbers[4]);
    style_.FootnotePageReset = c.pageReset;
    style_.FootnoteNumbering = c.numbering;
    print_->AssignSource(source_);
    ASSERT_EQ(print_->FormatPages(), 2);
    int n = 0;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      auto* item = dynamic_cast<TRFFootnoteItemInfo*>(Data()->GetItem(i));
      if (!item) continue;
      SCOPED_TRACE(n + 1);
      const std::string& number = c.numbers[static_cast<std::size_t>(n++)];
      TRFFootnotePtblRFData* note = FindFootnoteData(Data(), item);
      ASSERT_NE(note, nullptr);
      // The reference in the text: its printed number and the width of that number.
      const int drawIndex = Data()->FindDrawItemOfItem(i);
      const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(drawIndex);
      EXPECT_EQ(item->GetPrintText(Data(), d), number);
      Integer descent = 0;
      EXPECT_EQ(d->Width, item->MeasureText(Data()->MeasureCanvas, number, Data(), descent).cx);
      // The reference inside the footnote's text.
      const TRFDrawLineInfo* inNote = note->DrawItems()->GetItems(0);
      auto* ref = dynamic_cast<TRFNoteReferenceItemInfo*>(note->GetItem(inNote->ItemNo));
      ASSERT_NE(ref, nullptr);
      EXPECT_EQ(ref->GetPrintText(note, inNote), number);
      EXPECT_EQ(inNote->Width, ref->MeasureText(Data()->MeasureCanvas, number, note, descent).cx);
    }
    EXPECT_EQ(n, 5);
    // On paper: the references after their paragraphs and the numbers before the footnotes' texts.
    print_->Print("Fussnoten", 1);
    for (int page = 1; page <= 2; ++page) {
      std::string text = PageText(file_, page);
      std::erase_if(text, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
      for (int i = page == 1 ? 1 : 4; i <= (page == 1 ? 3 : 5); ++i) {
        const std::string& number = c.numbers[static_cast<std::size_t>(i - 1)];
        EXPECT_NE(text.find("Drucken" + number), std::string::npos) << text;
        EXPECT_NE(text.find(number + "Fussnote" + std::to_string(i)), std::string::npos) << text;
      }
    }
  }
}

// A bitmap of w x h screen pixels: a red square in the middle half, the rest in the transparent colour
// white when transparent, else yellow.
TBitmap* RedSquare(int w, int h, bool transparent) {
  auto* bitmap = new TBitmap;
  bitmap->SetSize(w, h);
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(transparent ? clWhite : clYellow);
  c->FillRect(TRect(0, 0, w, h));
  c->Brush()->SetColor(clRed);
  c->FillRect(TRect(w / 4, h / 4, w * 3 / 4, h * 3 / 4));
  if (transparent) {
    bitmap->SetTransparentColor(clWhite);
    bitmap->SetTransparent(true);
  }
  return bitmap;
}

class RFPrintPageTest : public RFPrintTest {
 protected:
  // A small page (60 x 60 mm, margins of 5 mm) so that a page fits a bitmap at 600 dpi.
  void SmallPage() {
    printer_->DeviceMode().dmPaperWidth = printer_->DeviceMode().dmPaperLength = 600;
    print_->SetLeftMarginMM(5);
    print_->SetRightMarginMM(5);
    print_->SetTopMarginMM(5);
    print_->SetBottomMarginMM(5);
  }
  TRFGraphicItemInfo* AddPicture(TBitmap* bitmap, int paraNo) {
    TRFGraphicItemInfo* item = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
    item->ParaNo = paraNo;
    source_->RFData()->AddItem("", item);
    return item;
  }
  // The one page of the source printed in the colour mode to the PDF file, read back at 600 dpi without
  // smoothing; empty when unreadable.
  PixelBuffer PrintedPage(TRFColorMode mode, const char* title) {
    print_->SetColorMode(mode);
    EXPECT_EQ(print_->FormatPages(), 1);
    print_->Print(title, 1);
    const fs::path png = fs::path(file_).replace_extension("png");
    CommandOutput("pdftoppm -r 600 -png -singlefile -aa no -aaVector no '" + file_.string() + "' '" +
                  fs::path(png).replace_extension().string() + "'");
    std::ifstream in(png, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(png);
    PixelBuffer page;
    if (!ReadPng(reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), page)) return {};
    return page;
  }
  // The draw item of item itemNo on page 1, as a rectangle of the page.
  TRect OnPage(int itemNo) {
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(itemNo));
    const Integer x = d->Left + Data()->GetPrintAreaLeft(1), y = d->Top - Data()->GetPageTopY(1);
    return TRect(x, y, x + d->Width, y + d->Height);
  }
};

TEST_F(RFPrintPageTest, PicturesFramesAndThePageBackgroundPrintAtTheDeviceResolution) {
  SmallPage();
  TParaInfo* framed = style_.ParaStyles()->Add();
  framed->Background()->Color = clLime;
  framed->Border()->Style = rfbSingle;
  framed->Border()->Color = clBlack;
  framed->Border()->Width = 2;
  const int framedNo = style_.ParaStyles()->Count() - 1;
  source_->AddTextNL("Rahmen", 0, framedNo, framedNo);
  AddPicture(RedSquare(96, 48, true), 0);              // item 1: over the page background
  AddPicture(RedSquare(96, 48, true), framedNo);       // item 2: in a framed paragraph
  TBitmap tile;
  tile.SetSize(16, 16);
  tile.Canvas()->Brush()->SetColor(clBlue);
  tile.Canvas()->FillRect(TRect(0, 0, 16, 16));
  source_->SetBackgroundBitmap(&tile);
  source_->SetBackgroundStyle(bsTiled);
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  const TRFScreenDeviceRes& res = Data()->Res;
  ASSERT_EQ(res.ppixDevice, 600);

  // The layout holds the pictures at their size on paper: 96 + 2 spacing screen pixels at 600 dpi.
  TRect pic = OnPage(1);
  EXPECT_EQ(pic.right - pic.left, RFScreenToDeviceX(98, res));
  EXPECT_EQ(pic.bottom - pic.top, RFScreenToDeviceY(50, res));

  TBitmap page;
  page.SetSize(1417, 1417);
  page.Canvas()->Brush()->SetColor(clWhite);
  page.Canvas()->FillRect(TRect(0, 0, 1417, 1417));
  print_->DrawPage(1, page.Canvas(), false);
  auto at = [&](Integer x, Integer y) { return ColorToRGB(page.Canvas()->Pixels(x, y)); };
  const Integer s = RFScreenToDeviceX(1, res), unit = RFScreenToDeviceX(12, res);  // spacing, an eighth of the width
  for (int itemNo : {1, 2}) {
    pic = OnPage(itemNo);
    const Integer x = pic.left + s, y = pic.top + s, mid = y + RFScreenToDeviceY(24, res);
    const TColor behind = itemNo == 1 ? clBlue : clLime;
    SCOPED_TRACE(itemNo);
    // The red square spans the middle half of the 600 device pixels (150 to 450), its corners show what
    // lies behind the picture: the page background or the paragraph's colour.
    EXPECT_EQ(at(x + 2 * unit - 10, mid), behind);
    EXPECT_EQ(at(x + 2 * unit + 10, mid), clRed);
    EXPECT_EQ(at(x + 6 * unit - 10, mid), clRed);
    EXPECT_EQ(at(x + 6 * unit + 10, mid), behind);
    EXPECT_EQ(at(x + 4 * unit, y + 10), behind);
  }
  // The framed paragraph: green right of its text, its border 2 screen pixels wide at its left edge.
  const TRect line = OnPage(0);
  const Integer frameLeft = Data()->GetPrintAreaLeft(1) + RFScreenToDeviceX(Data()->GetLeftMargin(), res);
  EXPECT_EQ(line.left, frameLeft);  // text and frame begin at the margin in device pixels
  EXPECT_EQ(at(frameLeft + Data()->TextWidth() - 20, (line.top + line.bottom) / 2), clLime);
  EXPECT_EQ(at(frameLeft + RFScreenToDeviceX(2, res) / 2, (line.top + line.bottom) / 2), clBlack);
  // The page background fills the printing area only.
  EXPECT_EQ(at(1417 - 130, 1417 - 130), clBlue);
  EXPECT_EQ(at(50, 50), clWhite);
  EXPECT_EQ(at(1417 - 50, 1417 - 50), clWhite);
}

TEST_F(RFPrintPageTest, BulletsHotspotsControlsAndImageListMarkersPrintAsImagesAtTheDeviceResolution) {
  SmallPage();
  TImageList list(nullptr);  // two images of 16 x 16 screen pixels: red, blue
  list.SetWidth(16);
  list.SetHeight(16);
  TBitmap strip;
  strip.SetSize(32, 16);
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(TRect(0, 0, 16, 16));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(TRect(16, 0, 32, 16));
  list.Add(&strip, nullptr);
  list.SetTag(7);
  source_->OnRFFImageListNeeded = [&](TCustomRichFlow*, Integer tag, TImageList*& found) {
    found = tag == 7 ? &list : nullptr;
  };
  source_->AddTextNL("Bilder", 0, 0, 0);
  for (const auto& [kind, index] : {std::pair{rfsBullet, 0}, std::pair{rfsHotspot, 1}}) {
    auto* item = static_cast<TRFBulletItemInfo*>(CreateRichFlowItem(kind, source_->RFData()));
    item->ImageList = &list;
    item->ImageIndex = index;
    item->ParaNo = -1;
    source_->RFData()->AddItem("", item);
  }
  static_cast<TRFHotspotItemInfo*>(source_->RFData()->GetItem(2))->HotImageIndex = 0;  // not on paper
  for (int i = 0; i < 2; ++i) {  // two buttons of 40 x 20: the control's own image, an image of the event
    auto* button = new TButton(nullptr);
    button->SetBounds(0, 0, 40, 20);
    TRFControlItemInfo* item = TRFControlItemInfo::CreateWithControl(button, 0);
    item->ParaNo = -1;
    source_->RFData()->AddItem("", item);
  }
  // Two list paragraphs whose markers are a green picture of 16 x 16 and the list's blue image.
  TBitmap green;
  green.SetSize(16, 16);
  green.Canvas()->Brush()->SetColor(clLime);
  green.Canvas()->FillRect(TRect(0, 0, 16, 16));
  TRFListLevelCollection* levels = style_.ListStyles()->Add()->Levels();
  levels->Add()->ListType = rflstPicture;
  levels->GetItem(0)->Picture()->Assign(&green);
  levels->Add()->ListType = rflstImageList;
  levels->GetItem(1)->ImageList = &list;
  levels->GetItem(1)->ImageIndex = 1;
  for (int level : {0, 1}) {
    source_->RFData()->AddItem("", TRFMarkerItemInfo::CreateMarker(source_->RFData(), 0, level, 1, false));
    TCustomRFItemInfo* text = CreateRichFlowItem(0, source_->RFData());
    text->ParaNo = -1;
    source_->RFData()->AddItem("Punkt", text);
  }
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  ASSERT_EQ(Data()->ItemCount(), 9);  // the copy found the image list
  const TRFScreenDeviceRes& res = Data()->Res;
  TBitmap page;
  page.SetSize(1417, 1417);
  const auto drawPage = [&] {
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, 1417, 1417));
    print_->DrawPage(1, page.Canvas(), false);
  };
  const auto at = [&](Integer x, Integer y) { return ColorToRGB(page.Canvas()->Pixels(x, y)); };
  // The image fills the item's place on paper (w x h screen pixels and the spacing): near its corners and
  // in its middle (a button's face, away from its frame), not in its spacing. A marker's place is its
  // image, measured without the spacing.
  const auto expectImage = [&](int itemNo, Integer w, Integer h, TColor inside) {
    SCOPED_TRACE(itemNo);
    const bool marker = Data()->GetItemStyle(itemNo) == rfsListMarker;
    const TRect r = OnPage(itemNo);
    const Integer s = RFScreenToDeviceX(1, res), inX = RFScreenToDeviceX(3, res), inY = RFScreenToDeviceY(3, res);
    const Integer x = r.left + s, y = r.top + s;
    EXPECT_EQ(r.right - r.left, RFScreenToDeviceX(marker ? w : w + 2, res));
    EXPECT_EQ(at(x + inX, y + inY), inside);
    EXPECT_EQ(at(x + RFScreenToDeviceX(w, res) - inX, y + RFScreenToDeviceY(h, res) - inY), inside);
    EXPECT_EQ(at(x + RFScreenToDeviceX(w, res) / 2, y + inY), inside);
    if (marker) return;  // its text follows right behind it
    EXPECT_EQ(r.bottom - r.top, RFScreenToDeviceY(h + 2, res));
    EXPECT_EQ(at(r.right - s / 2, (r.top + r.bottom) / 2), clWhite);  // the spacing
  };
  drawPage();
  expectImage(1, 16, 16, clRed);
  expectImage(2, 16, 16, clBlue);  // the hotspot's image, not its hover image
  for (int itemNo : {3, 4}) expectImage(itemNo, 40, 20, ColorToRGB(clBtnFace));
  expectImage(5, 16, 16, clLime);
  expectImage(7, 16, 16, clBlue);
  // The print component's event gives the image of a control; without an image the control prints nothing.
  TControl* evented = static_cast<TRFControlItemInfo*>(Data()->GetItem(4))->Control.get();
  std::vector<TControl*> asked;
  print_->OnPrintComponent = [&](TCustomRFPrint*, TControl* control, TBitmap*& image) {
    asked.push_back(control);
    if (control != evented) return;
    image = new TBitmap;
    image->SetSize(40, 20);
    image->Canvas()->Brush()->SetColor(clLime);
    image->Canvas()->FillRect(TRect(0, 0, 40, 20));
  };
  drawPage();
  EXPECT_EQ(asked.size(), 2u);
  expectImage(3, 40, 20, clWhite);
  expectImage(4, 40, 20, clLime);
}

// The marker's place is wider than its text or picture, which stand at its end: a decimal and a picture level.
class RFPrintRightToLeftMarker : public RFPrintPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RFPrintRightToLeftMarker, PrintsAtTheEndOfItsPlace) {
  SmallPage();
  TRFListLevel* level = AddRightToLeftListLine("%0:s.", 1, false);
  level->LeftIndent = 60;
  TPicture picture;
  if (GetParam()) {
    const std::unique_ptr<TBitmap> square(RedSquare(12, 12, false));
    picture.Assign(square.get());
    level->ListType = rflstPicture;
    level->SetPicture(&picture);
  }
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  const auto* d = dynamic_cast<const TRFMarkerDrawLineInfo*>(Data()->DrawItems()->GetItems(0));
  ASSERT_NE(d, nullptr);
  ASSERT_GT(d->ExtraShift, RFScreenToDeviceX(30, Data()->Res));
  TBitmap page;
  page.SetSize(1417, 1417);
  page.Canvas()->Brush()->SetColor(clWhite);
  page.Canvas()->FillRect(TRect(0, 0, 1417, 1417));
  print_->DrawPage(1, page.Canvas(), false);
  // The columns of the marker's place with ink: only from its extra shift on.
  const TRect place = OnPage(0);
  Integer first = -1;
  for (Integer x = place.left; x < place.right && first < 0; ++x)
    for (Integer y = place.top; y < place.bottom; ++y)
      if (ColorToRGB(page.Canvas()->Pixels(x, y)) != clWhite) {
        first = x;
        break;
      }
  EXPECT_GE(first, place.left + d->ExtraShift);
  EXPECT_GE(first, 0) << "printed";
}

INSTANTIATE_TEST_SUITE_P(Levels, RFPrintRightToLeftMarker, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Picture" : "Decimal"; });

TEST_F(RFPrintPageTest, APictureInThePdfHasItsSizeOnPaper) {
  source_->AddTextNL("Bild:", 0, 0, 0);
  AddPicture(RedSquare(96, 48, false), 0);
  print_->AssignSource(source_);
  print_->FormatPages();
  print_->Print("Bild", 1);
  // 96 x 48 screen pixels take an inch by half an inch on paper.
  const std::string list = CommandOutput("pdfimages -list '" + file_.string() + "'");
  std::istringstream lines(list);
  std::string line;
  int found = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string page, num, type;
    int width = 0, height = 0, xppi = 0, yppi = 0;
    std::string color, comp, bpc, enc, interp, object, id;
    if (!(f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >> xppi >>
          yppi) ||
        type != "image")
      continue;
    ++found;
    EXPECT_EQ(width, xppi) << line;
    EXPECT_EQ(2 * height, yppi) << line;
  }
  EXPECT_EQ(found, 1) << list;
  EXPECT_NE(PageText(file_, 1).find("Bild:"), std::string::npos);
}

// A rule on paper stands 5 screen pixels inside the text width and is as thick as its width in screen
// pixels, in its colour when printing in colour only.
TEST_F(RFPrintPageTest, ARulePrintsItsScreenWidthInItsColourMode) {
  SmallPage();
  source_->AddTextNL("Oben", 0, 0, 0);
  auto* rule = static_cast<TRFBreakItemInfo*>(CreateRichFlowItem(rfsBreak, source_->RFData()));
  rule->LineWidth = 2;
  rule->Color = clRed;
  source_->RFData()->AddItem("", rule);
  source_->AddTextNL("Unten", 0, 0, 0);
  print_->AssignSource(source_);
  for (TRFColorMode mode : {rfcmColor, rfcmBlackAndWhite}) {
    SCOPED_TRACE(mode);
    const PixelBuffer page = PrintedPage(mode, "Linie");
    ASSERT_GT(page.width, 0);
    const TRFScreenDeviceRes& res = Data()->Res;
    const TRect line = OnPage(1);
    const Integer left = line.left + RFScreenToDeviceX(5, res);
    const Integer right = Data()->GetPrintAreaLeft(1) + RFScreenToDeviceX(Data()->GetLeftMargin(), res) +
                          Data()->TextWidth() - RFScreenToDeviceX(5, res);
    auto ink = [&](Integer x, Integer y) { return (page.at(x, y) & 0xFFFFFF) != 0xFFFFFF; };
    std::vector<Integer> rows;
    for (Integer y = line.top; y < line.bottom; ++y)
      if (ink((left + right) / 2, y)) rows.push_back(y);
    ASSERT_EQ(static_cast<Integer>(rows.size()), RFScreenToDeviceY(2, res));
    EXPECT_EQ(rows.back() - rows.front() + 1, RFScreenToDeviceY(2, res));
    const Integer y = rows.front();
    EXPECT_FALSE(ink(left - 3, y));
    EXPECT_TRUE(ink(left + 3, y));
    EXPECT_TRUE(ink(right - 3, y));
    EXPECT_FALSE(ink(right + 3, y));
    EXPECT_EQ(page.at(left + 3, y) & 0xFFFFFF, mode == rfcmColor ? 0xFF0000u : 0u);
  }
}

// A red list number on paper: red when printing in colour, grey in grey scale.
TEST_F(RFPrintPageTest, AListNumberPrintsInTheColourMode) {
  SmallPage();
  TRFListLevel* level = AddListLine("%0:s.", 1, false);
  level->Font()->SetSize(20);
  level->Font()->SetColor(clRed);
  print_->AssignSource(source_);
  for (TRFColorMode mode : {rfcmColor, rfcmGrayScale}) {
    SCOPED_TRACE(mode);
    const PixelBuffer page = PrintedPage(mode, "Liste");
    ASSERT_GT(page.width, 0);
    const TRect place = OnPage(0);
    int ink = 0, grey = 0;
    for (Integer y = place.top; y < place.bottom; ++y)
      for (Integer x = place.left; x < place.right; ++x) {
        const std::uint32_t p = page.at(x, y) & 0xFFFFFF;
        if (p == 0xFFFFFF) continue;
        ++ink;
        grey += (p >> 16) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
      }
    ASSERT_GT(ink, 100) << "the number is printed";
    EXPECT_EQ(grey, mode == rfcmGrayScale ? ink : 0);
  }
}

// A metafile bullet of 16 x 16 screen pixels fills its place on paper, as wide and as high as measured at
// 600 dpi.
TEST_F(RFPrintPageTest, AMetafileListMarkerFillsItsPlaceOnPaper) {
  SmallPage();
  TMetafile bullet;
  bullet.SetWidth(16);
  bullet.SetHeight(16);
  {
    TMetafileCanvas canvas(&bullet, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(TRect(0, 0, 16, 16));
  }
  TPicture picture;
  picture.Assign(&bullet);
  TRFListLevel* level = AddListLine("%0:s.", 1, false);
  level->ListType = rflstPicture;
  level->SetPicture(&picture);
  print_->AssignSource(source_);
  const PixelBuffer page = PrintedPage(rfcmColor, "Metafile");
  ASSERT_GT(page.width, 0);
  const Integer side = RFScreenToDeviceX(16, Data()->Res);
  const TRect place = OnPage(0);
  ASSERT_EQ(place.right - place.left, side);
  // The red pixels from the place's corner on: the whole place, not the picture's screen size.
  const auto red = [&](Integer x, Integer y) {
    const std::uint32_t p = page.at(x, y);
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
  };
  TRect ink(place.right, place.bottom, place.left, place.top);
  for (Integer y = place.top - 10; y < place.bottom + 10; ++y)
    for (Integer x = place.left - 10; x < place.right + 10; ++x)
      if (red(x, y)) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  EXPECT_NEAR(ink.left, place.left, 1);
  EXPECT_NEAR(ink.right - ink.left, side, 2);
  EXPECT_NEAR(ink.bottom - ink.top, RFScreenToDeviceY(16, Data()->Res), 2);
}

// A table-of-contents line on paper: the tab's leader fills the gap with dots.
TEST_F(RFPrintPageTest, ATabPrintsItsLeaderDots) {
  TParaInfo* contents = style_.ParaStyles()->Add();
  TRFTabInfo* stop = contents->Tabs()->Add();
  stop->SetPosition(250);
  stop->Leader = ".";
  const int contentsNo = style_.ParaStyles()->Count() - 1;
  source_->AddTextNL("Kapitel", 0, contentsNo, contentsNo);
  TCustomRFItemInfo* tab = CreateRichFlowItem(rfsTab, source_->RFData());
  tab->ParaNo = -1;
  source_->RFData()->AddItem("", tab);
  source_->RFData()->AddRawText("7", 0, -1);
  print_->AssignSource(source_);
  ASSERT_EQ(print_->FormatPages(), 1);
  print_->Print("Inhalt", 1);
  const std::string text = PageText(file_, 1);
  const std::size_t title = text.find("Kapitel"), number = text.find('7', title);
  ASSERT_NE(number, std::string::npos) << text;
  EXPECT_NE(text.substr(title, number - title).find(".........."), std::string::npos) << text;
}

// A bitmap of w x h screen pixels in bands of 60 rows, each of its own colour.
const TColor kBands[] = {clRed, clLime, clBlue, clYellow, clAqua, clFuchsia, clMaroon, clNavy};
TBitmap* Bands(int w, int h) {
  auto* bitmap = new TBitmap;
  bitmap->SetSize(w, h);
  for (int k = 0; k * 60 < h; ++k) {
    bitmap->Canvas()->Brush()->SetColor(kBands[k]);
    bitmap->Canvas()->FillRect(TRect(0, k * 60, w, std::min(h, k * 60 + 60)));
  }
  return bitmap;
}

// Pictures and controls with a minimal height on a page are cut into slices that fill their pages; each
// page shows its slice of the item's image.
TEST_F(RFPrintPageTest, ItemsTallerThanAPagePrintInSlicesOverPages) {
  struct Case {
    const char* what;
    bool control;
    int height, minHeight, linesBefore;
    int slices, pages;  // slices 0: at least two, one page each
  } cases[] = {
      {"tall picture", false, 480, 20, 1, 0, 0},
      {"tall control", true, 400, 20, 1, 0, 0},
      {"short picture", false, 120, 20, 1, 1, 1},
      {"short picture without room left below the lines", false, 120, 100, 8, 1, 2},
  };
  SmallPage();
  std::unique_ptr<TBitmap> controlImage;
  print_->OnPrintComponent = [&](TCustomRFPrint*, TControl*, TBitmap*& image) {
    image = new TBitmap;
    image->Assign(controlImage.get());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source_->Clear();
    for (int i = 0; i < c.linesBefore; ++i) source_->AddTextNL("Oben", 0, 0, 0);
    const int itemNo = source_->RFData()->ItemCount();
    const Integer w = c.control ? 40 : 96;
    if (c.control) {
      controlImage.reset(Bands(40, c.height));
      auto* panel = new TButton(nullptr);
      panel->SetBounds(0, 0, 40, c.height);
      TRFControlItemInfo* item = TRFControlItemInfo::CreateWithControl(panel, 0);
      item->MinHeightOnPage = c.minHeight;
      item->ParaNo = 0;
      source_->RFData()->AddItem("", item);
    } else {
      AddPicture(Bands(96, c.height), 0)->MinHeightOnPage = c.minHeight;
    }
    source_->AddTextNL("Unten", 0, 0, 0);
    print_->AssignSource(source_);
    const int pages = print_->FormatPages();
    const TRFScreenDeviceRes& res = Data()->Res;
    const int drawIndex = Data()->FindDrawItemOfItem(itemNo);
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(drawIndex);
    const auto* info = dynamic_cast<const TRFMultiImagePrintInfo*>(d);
    ASSERT_NE(info, nullptr);
    // The slices follow each other over the whole image; each keeps at least the minimal height.
    const int slices = info->Parts.Count();
    if (c.slices == 0) {
      EXPECT_GE(slices, 2);
      EXPECT_EQ(pages, slices);
    } else {
      EXPECT_EQ(slices, c.slices);
      EXPECT_EQ(pages, c.pages);
    }
    Integer next = 0;
    for (int k = 0; k < slices; ++k) {
      const TRFImagePrintPart* slice = info->GetSlice(k);
      EXPECT_EQ(slice->SliceTop, next);
      EXPECT_GE(slice->SliceHeight, c.minHeight);
      EXPECT_EQ(slice->PartHeight, RFScreenToDeviceY(slice->SliceHeight + 2, res));
      next += slice->SliceHeight;
    }
    EXPECT_EQ(next, c.height);
    // Every page with the item shows its slice from the item's place: the middle row of every band in the
    // slice in that band's colour, and white paper below the slice.
    TBitmap page;
    page.SetSize(1417, 1417);
    int shown = 0;
    for (int p = 1; p <= pages; ++p) {
      int first = 0, last = 0, firstPart = -1;
      Data()->GetPageDrawItems(p, first, last, firstPart);
      if (drawIndex < first || drawIndex > last) continue;
      SCOPED_TRACE(p);
      ++shown;
      page.Canvas()->Brush()->SetColor(clWhite);
      page.Canvas()->FillRect(TRect(0, 0, 1417, 1417));
      print_->DrawPage(p, page.Canvas(), false);
      const bool continued = drawIndex == first && firstPart >= 0;
      const TRFImagePrintPart* slice = info->GetSlice(continued ? firstPart : 0);
      const Integer itemY = (continued ? 0 : d->Top) - Data()->GetPageTopY(p);
      const Integer x = d->Left + Data()->GetPrintAreaLeft(p) + RFScreenToDeviceX(1 + w * 3 / 4, res);
      const Integer top = itemY + RFScreenToDeviceY(1, res);
      int probes = 0;
      for (int k = 0; k * 60 < c.height; ++k) {
        const Integer middle = k * 60 + 30 - slice->SliceTop;
        if (middle < 3 || middle > slice->SliceHeight - 3) continue;
        ++probes;
        EXPECT_EQ(ColorToRGB(page.Canvas()->Pixels(x, top + RFScreenToDeviceY(middle, res))), kBands[k]) << k;
      }
      EXPECT_GE(probes, 1);
      if (itemY + slice->PartHeight + 3 < 1417) {
        EXPECT_EQ(ColorToRGB(page.Canvas()->Pixels(x, itemY + slice->PartHeight + 3)), clWhite);
      }
    }
    EXPECT_EQ(shown, slices);
    // On paper: the pages, the lines after the item on the last one.
    print_->Print("Bild", 1);
    EXPECT_NE(CommandOutput("pdfinfo '" + file_.string() + "'").find("Pages:           " + std::to_string(pages) + "\n"),
              std::string::npos);
    EXPECT_NE(PageText(file_, pages).find("Unten"), std::string::npos);
  }
}

TEST(RFMultiImagePrintInfoTest, CuttingBeforeStartingIsAnInternalError) {
  std::unique_ptr<TRFGraphicItemInfo> picture(TRFGraphicItemInfo::CreateWithPicture(Bands(10, 200), 0));
  picture->MinHeightOnPage = 20;
  TRFMultiImagePrintInfo info(picture.get(), 12, 202);
  std::unique_ptr<TRFFootnoteRefList> footnotes;
  Integer pageHeight = 0;
  try {
    info.SplitOnPage(100, TRFScreenDeviceRes{}, true, footnotes, pageHeight, false);
    FAIL() << "no error";
  } catch (const ERichFlowError& e) {
    EXPECT_STREQ(e.what(), "Internal printing error");
  }
}

// A document with a table: lines before and after it, a heading row and body rows of three cells.
class TablePrintTest : public RFPrintTest {
 protected:
  TRFTableItemInfo* AddTable(int rows, int headingRows) {
    auto* table = new TRFTableItemInfo(rows, 3, source_->RFData());
    table->HeadingRowCount = headingRows;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 3; ++c) {
        TRFTableCellData* cell = table->Cells(r, c);
        cell->Clear();
        static const char* heading[] = {"Artikelnummer", "Bezeichnung", "Einzelpreis"};
        cell->AddRawText(r < headingRows ? heading[c] : "Posten " + std::to_string(r) + "/" + std::to_string(c), 0, 0);
      }
    source_->RFData()->AddItem("", table);
    return table;
  }
  // The printed table: its draw item in the printable document.
  TRFTablePrintInfo* PrintedTable(int& drawIndex) {
    for (drawIndex = 0; drawIndex < Data()->DrawItems()->Count(); ++drawIndex)
      if (auto* info = dynamic_cast<TRFTablePrintInfo*>(Data()->DrawItems()->GetItems(drawIndex))) return info;
    return nullptr;
  }
  // The source formatted as one page and page 1 drawn on a white page, wide and high enough for the
  // printed table; the printed table and its place on the page (x0, y0).
  TRFTablePrintInfo* DrawTablePage(TBitmap& page, Integer& x0, Integer& y0) {
    print_->AssignSource(source_);
    EXPECT_EQ(print_->FormatPages(), 1);
    int drawIndex = 0;
    TRFTablePrintInfo* info = PrintedTable(drawIndex);
    if (!info) return nullptr;
    x0 = info->Left + Data()->GetPrintAreaLeft(1);
    y0 = info->Top - Data()->GetPageTopY(1);
    page.SetSize(x0 + info->PrintLayout.TableWidth + 20, y0 + info->PrintLayout.TableHeight + 20);
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, page.Width(), page.Height()));
    print_->DrawPage(1, page.Canvas(), false);
    return info;
  }
  // 30 lines, a table of 150 one-column rows and 5 lines after it, paginated: the table's printed parts (at
  // least three), the page count in pages, its draw item in drawIndex.
  TRFTablePrintInfo* PrintLongTable(int& pages, int& drawIndex) {
    Lines(30);
    AddTable(150, 1);
    Lines(5, "Danach ");
    print_->AssignSource(source_);
    pages = print_->FormatPages();
    TRFTablePrintInfo* info = PrintedTable(drawIndex);
    EXPECT_TRUE(info && info->Parts.Count() >= 3);
    return info;
  }
  static TRFTablePrintPart* Part(TRFTablePrintInfo* info, int i) {
    return static_cast<TRFTablePrintPart*>(info->Parts.GetPart(i));
  }
  // Page pageNo saved as RFF and read into the header's viewer (formatted); the table read, if any.
  TRFTableItemInfo* SavedPageTable(int pageNo) {
    TMemoryStream stream;
    EXPECT_TRUE(SavePageAsRFF(Data(), &stream, pageNo, clNone, nullptr, nullptr)) << "page " << pageNo;
    stream.SetPosition(0);
    TCustomRFData* page = header_->RFData();
    EXPECT_TRUE(page->LoadRFFFromStream(&stream, nullptr)) << "page " << pageNo;
    header_->Format();
    for (int i = 0; i < page->ItemCount(); ++i)
      if (auto* table = dynamic_cast<TRFTableItemInfo*>(page->GetItem(i))) return table;
    return nullptr;
  }
  // The texts of a cell's items, "," between them.
  static std::string CellTexts(TCustomRFData* cell) {
    std::string texts;
    for (int i = 0; i < cell->ItemCount(); ++i) texts += (i ? "," : "") + cell->GetItem(i)->ItemText;
    return texts;
  }
  static std::string CellTexts(TRFTableItemInfo* table, int row, int col) {
    TRFTableCellData* cell = table->Rows->Cell(row, col);
    return cell ? CellTexts(cell) : "(covered)";
  }
};

TEST_F(TablePrintTest, LongTablesSplitBetweenRowsWithTheirHeadingRowsOnEveryPart) {
  int pages = 0, drawIndex = 0;
  TRFTablePrintInfo* info = PrintLongTable(pages, drawIndex);
  ASSERT_TRUE(info && info->Parts.Count() >= 3);
  int nextRow = 1, tablePages = 0;
  for (int i = 0; i < info->Parts.Count(); ++i) {
    TRFTablePrintPart* part = Part(info, i);
    ASSERT_NE(part, nullptr) << "part " << i;  // no placeholder left once the table is done
    EXPECT_EQ(part->GetPartBreakValue(), nextRow) << "part " << i;
    EXPECT_EQ(part->HeadingRowsHeight, info->PrintLayout.RowStarts[1] - info->PrintLayout.RowStarts[0]);
    EXPECT_LE(part->PartHeight, Data()->ClientHeight);
    EXPECT_FALSE(part->StoresPageBreakItself(info));
    nextRow = part->RowNumbers[part->RowNumbers.Count() - 2] + 1;
  }
  EXPECT_EQ(nextRow, 150);
  for (int p = 1; p <= pages; ++p) {
    const TRFPageInfo* page = Data()->Pages->GetPage(p - 1);
    EXPECT_LE(page->ContentHeight, Data()->ClientHeight) << "page " << p;
    if (page->FirstDrawItem == drawIndex && page->FirstPart >= 1) {
      ++tablePages;
      int itemNo = 0, offs = 0, part = 0;
      Data()->GetPageStartPosition(p, itemNo, offs, part);
      EXPECT_EQ(part, Part(info, page->FirstPart - 1)->GetPartBreakValue());
    }
  }
  EXPECT_EQ(tablePages, info->Parts.Count() - 1);  // the first part shares a page with the lines before
  // The editor shows where the pages begin, inside the table at the first row of a part.
  StoreSoftPageBreaks(Data(), source_->RFData());
  const TRFSoftPageBreakList* breaks = source_->RFData()->GetSoftPageBreaks();
  ASSERT_NE(breaks, nullptr);
  ASSERT_EQ(breaks->Count(), pages - 1);
  const auto* second = static_cast<const TRFSoftPageBreakInfo*>(breaks->Get(1));
  EXPECT_EQ(second->ExtraData, Part(info, 2)->GetPartBreakValue());
  EXPECT_TRUE(source_->RFData()->ClearSoftPageBreaks());
  EXPECT_EQ(source_->RFData()->GetSoftPageBreaks(), nullptr);
}

TEST_F(TablePrintTest, RowsWithABreakStartPartsAndUnsplittableTablesStayWhole) {
  struct Case {
    const char* name;
    bool rowsSplit;
    int breakRow, headingRows, parts;
  } cases[] = {
      {"rows split", true, -1, 1, -1},
      {"a row breaks the page", false, 6, 1, 2},
      {"no splitting", false, -1, 1, 0},
      {"only heading rows", true, -1, 12, 0},
  };
  for (const Case& c : cases) {
    source_->Clear();
    Lines(2);
    TRFTableItemInfo* table = AddTable(12, c.headingRows);
    if (!c.rowsSplit) table->PrintOptions.Exclude(rftoRowsSplit);
    if (c.breakRow >= 0) table->Rows->GetRow(c.breakRow)->PageBreakBefore = true;
    print_->AssignSource(source_);
    const int pages = print_->FormatPages();
    int drawIndex = 0;
    TRFTablePrintInfo* info = PrintedTable(drawIndex);
    ASSERT_NE(info, nullptr) << c.name;
    if (c.parts >= 0) {
      EXPECT_EQ(info->Parts.Count(), c.parts) << c.name;
    }
    if (c.breakRow >= 0) {
      EXPECT_EQ(Part(info, 1)->GetPartBreakValue(), c.breakRow) << c.name;
      EXPECT_EQ(pages, 2) << c.name;
    } else {
      EXPECT_EQ(pages, 1) << c.name;
    }
  }
}

TEST_F(TablePrintTest, ARowTallerThanAPageIsCutInsideItsCells) {
  TRFTableItemInfo* table = AddTable(3, 1);
  TRFTableCellData* tall = table->Cells(1, 0);
  for (int i = 1; i <= 200; ++i) tall->AddRawText("Langtext " + std::to_string(i), 0, 0);
  print_->AssignSource(source_);
  const int pages = print_->FormatPages();
  ASSERT_GE(pages, 3);
  int drawIndex = 0;
  TRFTablePrintInfo* info = PrintedTable(drawIndex);
  ASSERT_NE(info, nullptr);
  ASSERT_GE(info->Parts.Count(), 3);
  TRFTablePrintPart* second = Part(info, 1);
  ASSERT_TRUE(second->TopCut);
  EXPECT_EQ((*second->TopCut)[0], 2);  // the tall cell goes on with its page 2
  EXPECT_EQ((*second->TopCut)[1], 0);  // its neighbours ended on the first part
  EXPECT_TRUE(second->StoresPageBreakItself(info));
  EXPECT_TRUE(Data()->PageStartsInsidePart(2));
  StoreSoftPageBreaks(Data(), source_->RFData());
  const TRFSoftPageBreakList* cellBreaks = tall->GetSoftPageBreaks();
  ASSERT_NE(cellBreaks, nullptr);  // the break is kept in the cell's own document
  EXPECT_GE(cellBreaks->Count(), pages - 2);
  EXPECT_GT(static_cast<const TRFSoftPageBreakInfo*>(cellBreaks->Get(0))->ItemNo, 0);
  // The text of the cell is printed once over the pages.
  print_->Print("Langtext", 1);
  const std::string all = CommandOutput("pdftotext '" + file_.string() + "' -");
  int lines = 0;
  for (std::size_t at = all.find("Langtext "); at != std::string::npos; at = all.find("Langtext ", at + 1)) ++lines;
  EXPECT_EQ(lines, 200);
  EXPECT_LT(all.find("Langtext 99\n"), all.find("Langtext 100\n"));
}

TEST_F(TablePrintTest, ThirtyPagesWithATableOverThreePagesPrintToPdf) {
  Lines(4);
  Footnote("Fussnote vor der Tabelle");
  Lines(1000, "Zeile ");
  AddTable(120, 1);
  Lines(3, "Nach der Tabelle ");
  Footnote("Fussnote nach der Tabelle");
  Lines(767, "Schlusszeile ");
  int pageCount = 0;
  WithHeaderFooterAndPageNumbers(&pageCount);
  pageCount = print_->FormatPages();
  EXPECT_EQ(pageCount, 30);
  print_->Print("Angebot mit Tabelle", 1);
  const std::vector<std::string> pages = PrintedPages(pageCount, "Angebot mit Tabelle");
  std::vector<int> tablePages;
  int noteBefore = 0, noteAfter = 0, lineAfter = 0;
  for (int page = 1; page <= static_cast<int>(pages.size()); ++page) {
    const std::string& text = pages[page - 1];
    if (text.find("Posten ") != std::string::npos) {
      tablePages.push_back(page);
      EXPECT_NE(text.find("Artikelnummer"), std::string::npos) << "heading row on page " << page;
      EXPECT_NE(text.find("Einzelpreis"), std::string::npos) << "heading row on page " << page;
    }
    if (text.find("Fussnote vor der Tabelle") != std::string::npos) noteBefore = page;
    if (text.find("Fussnote nach der Tabelle") != std::string::npos) noteAfter = page;
    if (text.find("Nach der Tabelle 3") != std::string::npos) lineAfter = page;
  }
  ASSERT_EQ(tablePages.size(), 3u);
  EXPECT_EQ(tablePages[2] - tablePages[0], 2);
  EXPECT_EQ(noteBefore, 1);
  EXPECT_EQ(noteAfter, lineAfter);
  // Every body row once, in order.
  std::string all;
  for (int page : tablePages) all += PageText(file_, page);
  std::size_t at = 0;
  for (int row = 1; row < 120; ++row) {
    const std::size_t found = all.find("Posten " + std::to_string(row) + "/0", at);
    ASSERT_NE(found, std::string::npos) << "row " << row;
    at = found;
  }
}

TEST_F(TablePrintTest, APrintedPageSavesTheHeadingAndTheRowsOfItsTablePart) {
  int pages = 0, drawIndex = 0;
  TRFTablePrintInfo* info = PrintLongTable(pages, drawIndex);
  ASSERT_TRUE(info && info->Parts.Count() >= 3);
  int nextRow = 1;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    int first = 0, last = 0, firstPart = -1;
    Data()->GetPageDrawItems(p, first, last, firstPart);
    const int partIndex = first == drawIndex && firstPart >= 0 ? firstPart : last == drawIndex ? 0 : -1;
    TRFTableItemInfo* table = SavedPageTable(p);
    if (partIndex < 0) {
      EXPECT_EQ(table, nullptr);
      continue;
    }
    ASSERT_NE(table, nullptr);
    const TRFTablePrintPart* part = Part(info, partIndex);
    const int rows = part->RowNumbers.Count() - 1;
    ASSERT_EQ(table->RowCount(), 1 + rows);  // the heading row in front of the part's rows
    EXPECT_EQ(table->HeadingRowCount, 1);
    EXPECT_EQ(CellTexts(table, 0, 2), "Einzelpreis");
    for (int k = 0; k < rows; ++k)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(CellTexts(table, 1 + k, c), "Posten " + std::to_string(nextRow + k) + "/" + std::to_string(c));
    nextRow += rows;
  }
  EXPECT_EQ(nextRow, 150);  // every body row on one page
  // The lines before the table stay with its first part, the lines after it with its last one.
  SavedPageTable(1);
  EXPECT_EQ(header_->RFData()->GetItem(0)->ItemText, "Absatz 1 mit etwas Text zum Drucken");
  SavedPageTable(pages);
  EXPECT_EQ(header_->RFData()->GetItem(header_->RFData()->ItemCount() - 1)->ItemText,
            "Danach 5 mit etwas Text zum Drucken");
}

TEST_F(TablePrintTest, APrintedPageSavesWhatItPrintsOfACutCell) {
  TRFTableItemInfo* source = AddTable(3, 1);
  for (int i = 1; i <= 200; ++i) source->Cells(1, 0)->AddRawText("Langtext " + std::to_string(i), 0, 0);
  print_->AssignSource(source_);
  const int pages = print_->FormatPages();
  ASSERT_GE(pages, 3);
  int drawIndex = 0;
  TRFTablePrintInfo* info = PrintedTable(drawIndex);
  ASSERT_NE(info, nullptr);
  TCellPtblRFData* printed = info->CellDocument(1, 0);
  std::string all;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    TRFTableItemInfo* table = SavedPageTable(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CellTexts(table, 0, 0), "Artikelnummer");
    // The cut cell holds the lines of its printed page p, its neighbours their text on the first page only.
    int first = 0, last = 0;
    printed->GetPageDrawItems(p, first, last);
    std::string expected;
    for (int i = first; i <= last; ++i)
      expected += (i > first ? "," : "") + printed->GetItem(printed->DrawItems()->GetItems(i)->ItemNo)->ItemText;
    EXPECT_EQ(CellTexts(table, 1, 0), expected);
    EXPECT_EQ(CellTexts(table, 1, 1), p == 1 ? "Posten 1/1" : "");
    all += (p > 1 ? "," : "") + CellTexts(table, 1, 0);
  }
  std::string whole = "Posten 1/0";
  for (int i = 1; i <= 200; ++i) whole += ",Langtext " + std::to_string(i);
  EXPECT_EQ(all, whole);  // every line once, in order
}

TEST_F(TablePrintTest, CellsAlignVerticallyAndTheRulesPrintOnPaper) {
  // A cell of five lines beside cells aligned at the top, in the middle and at the bottom; red rules
  // between the columns and the rows.
  auto* table = new TRFTableItemInfo(2, 4, source_->RFData());
  table->BestWidth = 400;
  table->VRuleWidth = table->HRuleWidth = 2;
  table->VRuleColor = table->HRuleColor = clRed;
  TRFTableCellData* tall = table->Cells(0, 0);
  tall->Clear();
  for (int i = 1; i <= 5; ++i) tall->AddRawText("Zeile " + std::to_string(i), 0, 0);
  const TRFCellVAlign aligns[] = {rfcTop, rfcMiddle, rfcBottom};
  for (int c = 1; c < 4; ++c) {
    TRFTableCellData* cell = table->Cells(0, c);
    cell->Clear();
    cell->AddRawText("Zeile", 0, 0);
    cell->VAlign = aligns[c - 1];
  }
  source_->RFData()->AddItem("", table);
  TBitmap page;
  Integer x0 = 0, y0 = 0;
  TRFTablePrintInfo* info = DrawTablePage(page, x0, y0);
  ASSERT_NE(info, nullptr);
  const TRFTableItemFormattingInfo& layout = info->PrintLayout;
  const auto at = [&](Integer x, Integer y) { return ColorToRGB(page.Canvas()->Pixels(x, y)); };

  // The first and the last pixel row with ink (dark grey or black) in the first row's cell of a column.
  const Integer rowTop = y0 + layout.RowStarts[0], rowBottom = rowTop + layout.RowHeights[0];
  const auto ink = [&](int col) {
    std::pair<Integer, Integer> rows{-1, -1};
    const Integer left = x0 + layout.ColStarts[col];
    for (Integer y = rowTop; y < rowBottom; ++y)
      for (Integer x = left; x < left + layout.ColWidths[col]; ++x)
        if (const TColor c = at(x, y); (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80) {
          if (rows.first < 0) rows.first = y;
          rows.second = y;
          break;
        }
    return rows;
  };
  const auto [first, last] = ink(0);
  ASSERT_GE(first, 0);
  const Integer lineHeight = (last - first) / 5, middle = (first + last) / 2;
  ASSERT_GT(lineHeight, 20);
  const auto [topFirst, topLast] = ink(1);
  EXPECT_NEAR(topFirst, first, 5) << "at the top";
  const auto [midFirst, midLast] = ink(2);
  EXPECT_NEAR((midFirst + midLast) / 2, middle, lineHeight / 2) << "in the middle";
  const auto [bottomFirst, bottomLast] = ink(3);
  EXPECT_NEAR(bottomLast, last, 5) << "at the bottom";

  // The rules: red between the first two columns and between the rows.
  const Integer half = (RFScreenToDeviceX(table->CellHSpacing, info->PrintRes) + 1) / 2;
  EXPECT_EQ(at(x0 + layout.ColStarts[1] - half, (rowTop + rowBottom) / 2), clRed);
  EXPECT_EQ(at(x0 + layout.ColStarts[0] + 20, y0 + layout.RowStarts[1] - half), clRed);
  EXPECT_EQ(at(x0 + layout.ColStarts[1] + 20, y0 + layout.RowStarts[1] + layout.RowHeights[1] / 2), clWhite)
      << "no rule inside a cell";
}

TEST_F(TablePrintTest, AFootnoteInACellPrintsOnThePageOfItsRow) {
  Lines(3);
  TRFTableItemInfo* table = AddTable(150, 1);
  AddNoteItem<TRFFootnoteItemInfo>(table->Cells(100, 1), "Fussnote in der Zelle");
  print_->AssignSource(source_);
  const int pages = print_->FormatPages();
  ASSERT_GE(pages, 3);
  print_->Print("Zellenfussnote", 1);
  int rowPage = 0, notePage = 0;
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PageText(file_, page);
    if (text.find("Posten 100/1") != std::string::npos) rowPage = page;
    if (text.find("Fussnote in der Zelle") != std::string::npos) {
      EXPECT_EQ(notePage, 0) << "once";
      notePage = page;
      EXPECT_GT(text.find("Fussnote in der Zelle"), text.rfind("Posten ")) << "below the table's rows";
    }
  }
  EXPECT_GT(rowPage, 1);
  EXPECT_EQ(notePage, rowPage);
}

TEST_F(TablePrintTest, ATablePartFillingItsPageLeavesRoomForTheFootnotesOfItsCells) {
  Lines(3);
  TRFTableItemInfo* table = AddTable(150, 1);
  for (int row = 20; row < 150; row += 4)
    AddNoteItem<TRFFootnoteItemInfo>(table->Cells(row, 1), ("Fussnote zu Posten " + std::to_string(row)).c_str());
  print_->AssignSource(source_);
  const int pages = print_->FormatPages();
  int drawIndex = 0;
  TRFTablePrintInfo* info = PrintedTable(drawIndex);
  ASSERT_NE(info, nullptr);
  ASSERT_GE(info->Parts.Count(), 3);
  const Integer separator = print_->RichFlow->NoteSeparatorHeight;
  ASSERT_GT(separator, 0);
  int notes = 0, fullPages = 0;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    int first = 0, last = 0, firstPart = -1;
    Data()->GetPageDrawItems(p, first, last, firstPart);
    const bool continued = first == drawIndex && firstPart >= 0;
    if (!continued && last != drawIndex) continue;
    // The part's rectangle on the page's canvas.
    const TRFTablePrintPart* part = Part(info, continued ? firstPart : 0);
    const Integer top = continued ? -Data()->GetPageTopY(p) : info->Top - Data()->GetPageTopY(p);
    const Integer bottom = top + part->PartHeight;
    const TRFFootnoteRefList* list = Data()->Pages->GetPage(p - 1)->Footnotes.get();
    ASSERT_NE(list, nullptr);
    Integer noteTop = Data()->TopMarginPx + Data()->ClientHeight;
    for (const TRFFootnotePtblRFData* note : *list) noteTop = std::min(noteTop, note->RectTop);
    EXPECT_LE(bottom, noteTop - separator);
    // The notes are those of the part's rows.
    for (const TRFFootnotePtblRFData* note : *list) {
      TCustomRFData* text = note->FootnoteItem->NoteDocument.get();
      const int row = std::stoi(text->GetItem(text->ItemCount() - 1)->ItemText.substr(19));
      EXPECT_GE(row, part->RowNumbers[0]);
      EXPECT_LE(row, part->RowNumbers[part->RowNumbers.Count() - 2]);
    }
    notes += static_cast<int>(list->size());
    // A page the part fills: the next row, with a footnote of its own, would not fit above the notes.
    const Integer nextRow = info->PrintLayout.RowHeights[1] + list->front()->DocumentHeight();
    fullPages += p < pages && noteTop - separator - bottom < nextRow ? 1 : 0;
  }
  EXPECT_EQ(notes, 33);  // rows 20, 24, ..., 148
  EXPECT_GE(fullPages, 2);
}

// A tile of 16 x 16 screen pixels in one colour.
TOwned<TBitmap> Tile(TColor color) {
  TOwned<TBitmap> tile(new TBitmap);
  tile->SetSize(16, 16);
  tile->Canvas()->Brush()->SetColor(color);
  tile->Canvas()->FillRect(TRect(0, 0, 16, 16));
  return tile;
}

TEST_F(TablePrintTest, BackgroundPicturesAndColoursUnderTheBordersReachPaper) {
  // A colourless table with blue tiles; (0,0) colourless with a transparent picture, (0,1) green tiles,
  // (1,0) lime tiles under a transparent picture, (1,1) aqua without visible borders, which its colour
  // covers with rftoCellBelowBorders.
  auto* table = new TRFTableItemInfo(2, 2, source_->RFData());
  table->BestWidth = 300;
  table->CellBorderWidth = 3;
  table->SetImage(Tile(clBlue).get());
  table->SetStyle(rfbsTiled);
  for (auto [cell, color] : {std::pair{table->Cells(0, 1), clGreen}, std::pair{table->Cells(1, 0), clLime}}) {
    cell->SetImage(Tile(color).get());
    cell->SetStyle(rfbsTiled);
  }
  table->Cells(1, 1)->Color = clAqua;
  table->Cells(1, 1)->VisibleBorders->SetAll(false);
  for (int c = 0; c < 2; ++c) {
    TRFTableCellData* cell = table->Cells(c, 0);
    cell->Clear();
    TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(RedSquare(48, 24, true), 0);
    picture->ParaNo = 0;
    cell->AddItem("", picture);
  }
  source_->RFData()->AddItem("", table);
  for (const bool belowBorders : {false, true}) {
    SCOPED_TRACE(belowBorders ? "below the borders" : "inside the borders");
    if (belowBorders) table->Options.Include(rftoCellBelowBorders);
    TBitmap page;
    Integer x0 = 0, y0 = 0;
    TRFTablePrintInfo* info = DrawTablePage(page, x0, y0);
    ASSERT_NE(info, nullptr);
    const TRFTableItemFormattingInfo& layout = info->PrintLayout;
    const TRFScreenDeviceRes& res = info->PrintRes;
    const auto at = [&](Integer x, Integer y) { return ColorToRGB(page.Canvas()->Pixels(x, y)); };
    const auto cellAt = [&](int r, int c, Integer dx, Integer dy) {
      return at(x0 + layout.ColStarts[c] + dx, y0 + layout.RowStarts[r] + dy);
    };
    // near the far corner of a cell
    const auto farAt = [&](int r, int c) { return cellAt(r, c, layout.ColWidths[c] - 20, layout.RowHeights[r] - 20); };
    EXPECT_EQ(farAt(0, 0), clBlue) << "the table's picture in a colourless cell";
    EXPECT_EQ(farAt(0, 1), clGreen) << "a cell's picture";
    EXPECT_EQ(farAt(1, 1), clAqua);
    const Integer h = layout.RowHeights[1];
    // The pictures stand at the cells' top-left corner after the padding and their spacing; their corners
    // show what lies behind them, their middle is red.
    for (const auto& [row, behind] : {std::pair{0, clBlue}, std::pair{1, clLime}}) {
      SCOPED_TRACE(row);
      const Integer px = RFScreenToDeviceX(table->CellHPadding + 1, res), py = RFScreenToDeviceY(table->CellVPadding + 1, res);
      EXPECT_EQ(cellAt(row, 0, px + RFScreenToDeviceX(4, res), py + RFScreenToDeviceY(4, res)), behind);
      EXPECT_EQ(cellAt(row, 0, px + RFScreenToDeviceX(24, res), py + RFScreenToDeviceY(12, res)), clRed);
    }
    // The band under the invisible borders of (1,1): the cell's colour with rftoCellBelowBorders, else the
    // table's picture.
    const Integer band = RFScreenToDeviceX(table->CellBorderWidth, res) / 2;
    EXPECT_EQ(cellAt(1, 1, -band, h / 2), belowBorders ? clAqua : clBlue);
  }
}

TEST_F(TablePrintTest, AnItemInACellOfATableInACellShowsTheInnerTablesBackground) {
  // Green tiles behind the outer table, blue ones behind the inner table, whose colourless cell holds a
  // picture with transparency.
  auto* outer = new TRFTableItemInfo(1, 1, source_->RFData());
  outer->BestWidth = 300;
  outer->SetImage(Tile(clGreen).get());
  outer->SetStyle(rfbsTiled);
  TRFTableCellData* holder = outer->Cells(0, 0);
  holder->Clear();
  auto* inner = new TRFTableItemInfo(1, 1, holder);
  inner->SetImage(Tile(clBlue).get());
  inner->SetStyle(rfbsTiled);
  inner->Cells(0, 0)->Clear();
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(RedSquare(48, 24, true), 0);
  picture->ParaNo = 0;
  inner->Cells(0, 0)->AddItem("", picture);
  holder->AddItem("", inner);
  source_->RFData()->AddItem("", outer);
  TBitmap page;
  Integer x0 = 0, y0 = 0;
  TRFTablePrintInfo* info = DrawTablePage(page, x0, y0);
  ASSERT_NE(info, nullptr);
  // The picture in the inner cell's printed document, where that document was drawn.
  TCellPtblRFData* outerCell = info->CellDocument(0, 0);
  ASSERT_NE(outerCell, nullptr);
  TRFTablePrintInfo* innerInfo = nullptr;
  for (int i = 0; i < outerCell->DrawItems()->Count() && !innerInfo; ++i)
    innerInfo = dynamic_cast<TRFTablePrintInfo*>(outerCell->DrawItems()->GetItems(i));
  ASSERT_NE(innerInfo, nullptr);
  TCellPtblRFData* cell = innerInfo->CellDocument(0, 0);
  const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(0);
  const TRFScreenDeviceRes& res = info->PrintRes;
  const Integer x = d->Left + cell->GetPrintAreaLeft(1) + RFScreenToDeviceX(1, res),
                y = d->Top - cell->GetPageTopY(1) + RFScreenToDeviceY(1, res);
  const auto at = [&](Integer dx, Integer dy) {
    return ColorToRGB(page.Canvas()->Pixels(x + RFScreenToDeviceX(dx, res), y + RFScreenToDeviceY(dy, res)));
  };
  EXPECT_EQ(at(4, 4), clBlue);
  EXPECT_EQ(at(24, 12), clRed);
}

}  // namespace
}  // namespace qz
