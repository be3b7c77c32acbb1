// rfedit FILE.(rff|rtf) [--at X] [--image PNG] [--save RFF] [--print-pdf PDF] [--sync FILE]: edits a rich text document in
// the editor control, in a window at x = X (default 0). Ctrl+B makes the selection (or what is typed next) bold, or plain again; Ctrl+T inserts a table of
// 3 x 3 cells at the caret; Ctrl+M merges the selected cells of a table; Ctrl+P prints the document on its page set-up (paper and margins) into the PDF file (FILE.pdf without --print-pdf);
// Ctrl+S saves the document as RFF (background included) into the --save file, else into FILE (FILE.rff for an RTF file),
// replacing it only once the whole document is written and reads back (else a message names the file and the reason,
// stderr with --sync, and the document stays open and unsaved; a print that cannot be written says so the same
// way and leaves the earlier PDF); Ctrl+Q closes it, and as it closes (also from outside) the window's picture
// goes into the PNG file when one is named (a failure is said on stderr). From the first change on, misspelt words
// are underlined as the German Hunspell dictionary finds them. Exit codes: 0 done, 1 the document could not be
// read, or a save, print or picture failed and was not written after, 2 usage (a file name that Windows-1252
// cannot hold too). With --sync, F12 appends a line to the sync file once everything before
// it has been handled and no message waits, so that scripts pace their input by the program, not by the clock.
#include "platform/controls/ControlClasses.h"
#include "platform/classes/Streams.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Printers.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Terminal.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/tables/print/RFPrint.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/control/RichFlow.h"
#include "richtext/view/edit/RFEdit.h"
#include "richtext/view/edit/RFThread.h"
#include "tools/support/AskedWrites.h"
#include "tools/support/FileNameArg.h"
#include "tools/support/IdleSync.h"

#include <hunspell.hxx>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

using namespace qz;

namespace {

// The text style like the caret's with bold switched over, added to the style sheet when it is new.
Integer BoldCounterpart(TRichFlowEdit* editor) {
  TFontInfos* styles = editor->Style()->TextStyles();
  const TFontInfo* current = styles->GetItem(editor->CurTextStyleNo());
  const TFontStyles wanted =
      current->Style.Contains(fsBold) ? current->Style - TFontStyles{fsBold} : current->Style + TFontStyles{fsBold};
  for (int i = 0; i < styles->Count(); ++i) {
    const TFontInfo* s = styles->GetItem(i);
    if (s->FontName == current->FontName && s->Size == current->Size && s->Color == current->Color &&
        s->Unicode == current->Unicode && s->Style == wanted)
      return i;
  }
  TFontInfo* added = styles->Add();
  added->Assign(const_cast<TFontInfo*>(current));
  added->Style = wanted;
  return styles->Count() - 1;
}

// Answers the editor's spelling question on the spelling thread, which alone uses the Hunspell object.
struct GermanSpelling : TObject {
  Hunspell hunspell{QZ_HUNSPELL_DICTIONARY ".aff", QZ_HUNSPELL_DICTIONARY ".dic"};
  void Check(TCustomRichFlow* sender, const AnsiString& word, Integer styleNo, bool& misspelled) {
    misspelled = !hunspell.spell(RFSpellingWordToUtf8(sender, word, styleNo));
  }
};

// Live spelling with the German dictionary, when it is installed; the editor starts it at the first change.
std::unique_ptr<GermanSpelling> SetUpSpelling(TRichFlowEdit* editor) {
  if (!FileExists(QZ_HUNSPELL_DICTIONARY ".dic")) return nullptr;
  RFThreadStartup();
  std::unique_ptr<GermanSpelling> spelling(new GermanSpelling);
  editor->OnSpellingCheck = TRFSpellingCheckEvent(spelling.get(), &GermanSpelling::Check);
  editor->LiveSpellingMode = rflspOnChange;
  return spelling;
}

// A table of 3 x 3 empty cells with visible borders.
void InsertTable(TRichFlowEdit* editor) {
  auto* table = new TRFTableItemInfo(3, 3, editor->RFData());
  table->BorderWidth = 1;
  table->CellBorderWidth = 1;
  table->BestWidth = 300;
  editor->InsertItem(table, "");
}

// The selected cells of the table whose cells are selected merged into one and edited (a refused merge beeps).
void MergeSelectedCells(TRichFlowEdit* editor) {
  auto* table = dynamic_cast<TRFTableItemInfo*>(editor->RFData()->GetPartialSelectedItem());
  int row = 0, col = 0, cols = 0, rows = 0;
  if (!table || !table->GetSelectionBounds(false, row, col, cols, rows)) return;
  table->MergeCells(row, col, cols, rows, false);
  editor->Format();
  table->StartEditingCell(row, col, false);  // typing goes on in the merged cell
}

// The document printed into a PDF file by the print component.
void PrintToPDF(TRichFlowEdit* editor, const AnsiString& pdfFile) {
  auto* printer = new TPrinter;
  printer->FileName = pdfFile;
  delete SetPrinter(printer);
  TRFPrint print(nullptr);
  print.AssignSource(editor);
  print.FormatPages();
  print.Print("rfedit");
}

// Whether the written file holds the bytes of the document's RFF, read back in blocks; false with the reason.
bool HoldsTheBytes(const AnsiString& written, std::string_view content, AnsiString& reason) {
  TFileStream input(written, fmOpenRead | fmShareDenyNone);
  char block[65536];
  for (std::size_t at = 0;; at += sizeof block) {
    const Integer n = input.Read(block, sizeof block);
    if (n == 0 && at >= content.size()) return true;
    if (at > content.size() || std::string_view(block, static_cast<std::size_t>(n)) != content.substr(at, sizeof block)) break;
  }
  reason = "it does not read back: the bytes differ";
  return false;
}

// The document as RFF into the file, which is replaced only once all of it is written and reads back; else an
// exception names the file and the reason, and the file and the document stay as they were.
void SaveDocument(TRichFlowEdit* editor, const AnsiString& saveFile) {
  TMemoryStream out;
  if (!editor->SaveRFFToStream(&out, false))
    throw EFCreateError(Format("Datei %s kann nicht erstellt werden. %s", {saveFile, "the document cannot be written as RFF"}));
  const std::string_view content(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  SaveFileReplacing(saveFile, content, [content](const AnsiString& written, AnsiString& reason) {
    return HoldsTheBytes(written, content, reason);
  });
  editor->Modified = false;
}

void OnEditorKey(TRichFlowEdit* editor, Word& key, TShiftState shift, const AnsiString& saveFile,
                 const AnsiString& pdfFile, AskedWrites& writes) {
  if (!shift.Contains(ssCtrl)) return;
  if (key == 'B') {
    editor->ApplyTextStyle(BoldCounterpart(editor));
    key = 0;
  } else if (key == 'T') {
    InsertTable(editor);
    key = 0;
  } else if (key == 'M') {
    MergeSelectedCells(editor);
    key = 0;
  } else if (key == 'P') {
    key = 0;
    writes.Write(pdfFile, [&] { PrintToPDF(editor, pdfFile); });  // a failure goes to the application's message
  } else if (key == 'S') {
    key = 0;
    writes.Write(saveFile, [&] { SaveDocument(editor, saveFile); });
  }
}

int Run(const AnsiString& file, int at, const AnsiString& imageFile, const AnsiString& saveFile,
        const AnsiString& pdfFile, const std::string& syncFile) {
  InitGui();
  RegisterControlClasses();
  RFRegisterItemClasses();
  RFTableStartup();
  RFRegisterClipboardFormats();  // the formats of the clipboard and of drags
  TMemoryStream input;
  input.LoadFromFile(file);
  TRFStyle style(nullptr);
  TForm* form = TForm::CreateNew(Application);
  form->SetCaption("rfedit - " + ExtractFileName(file));
  form->SetBounds(at, 0, 640, 480);
  form->SetKeyPreview(true);
  auto* viewer = new TRichFlowEdit(form);
  // Live spelling is done when its thread waits at the document's end with every underline in place.
  SyncFile sync(syncFile, [viewer] { return !viewer->SpellingThread() || viewer->SpellingThread()->Suspended(); });
  // Worked by a script, an error goes to stderr: a message box would take the script's keys.
  if (!syncFile.empty())
    Application->OnException = [](TObject*, const Exception& e) {
      std::fprintf(stderr, "rfedit: %s\n", TerminalText(e.Message()).c_str());
    };
  AskedWrites writes("rfedit");
  form->OnKeyDown = [form, viewer, saveFile, pdfFile, &sync, &writes](TObject*, Word& key, TShiftState shift) {
    if (sync.TakeKey(key, shift)) {
      key = 0;
      return;
    }
    if (key == 'Q' && shift.Contains(ssCtrl)) {
      form->Close();
      return;
    }
    OnEditorKey(viewer, key, shift, saveFile, pdfFile, writes);
  };
  form->OnClose = [form, imageFile, &writes](TObject*, TCloseAction&) {
    if (!imageFile.empty()) writes.WriteAtEnd(imageFile, [&] { SaveControlImage(form, imageFile); });
  };
  viewer->SetParent(form);
  viewer->SetAlign(alClient);
  viewer->SetStyle(&style);
  // The saved file keeps its styles, its background picture and its colour.
  viewer->RFFOptions |= rffoSaveTextStyles | rffoSaveParaStyles | rffoSaveBack | rffoLoadBack;
  if (LowerCase(ExtractFileExt(file)) == ".rtf") {
    TRFRTFReaderProperties* rtf = viewer->GetRTFReadProperties();
    rtf->UnicodeMode = rfruMixed;
    rtf->TextStyleMode = rtf->ParaStyleMode = rfrsAddIfNeeded;
    rtf->BasePath = ExtractFilePath(file);
    rtf->ReadDocParameters = true;  // printed on the writer's page
    int index = 0;
    if (const TRFRTFErrorCode code = rtf->InsertFromStream(&input, viewer->RFData(), index)) {
      std::fprintf(stderr, "rfedit: %s: RTF error %d\n", TerminalText(file).c_str(), static_cast<int>(code));
      return 1;
    }
    if (!rtf->Warning().empty())
      std::fprintf(stderr, "rfedit: %s: %s\n", TerminalText(file).c_str(), TerminalText(rtf->Warning()).c_str());
  } else {
    TRFLayoutInfo layout;
    TColor color = viewer->Color();
    if (!viewer->RFData()->LoadRFFFromStream(&input, &layout, viewer->Background(), &color)) {
      std::fprintf(stderr, "rfedit: %s: Invalid RFF format\n", TerminalText(file).c_str());
      return 1;
    }
    viewer->SetColor(color);
    viewer->SetBackgroundStyle(viewer->BackgroundStyle());  // the picture read takes effect
    if (layout.WasRead) viewer->ApplyLayoutInfo(&layout);
  }
  Application->SetMainForm(form);
  form->Show();
  viewer->Format();
  const std::unique_ptr<GermanSpelling> spelling = SetUpSpelling(viewer);
  viewer->SetFocus();
  Application->Run();
  viewer->StopLiveSpelling();
  return writes.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  AnsiString file, image, save, pdf;
  std::string sync;
  int at = 0;
  bool names = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) at = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) names &= FileNameArg("rfedit", argv[++i], image);
    else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) names &= FileNameArg("rfedit", argv[++i], save);
    else if (std::strcmp(argv[i], "--print-pdf") == 0 && i + 1 < argc) names &= FileNameArg("rfedit", argv[++i], pdf);
    else if (std::strcmp(argv[i], "--sync") == 0 && i + 1 < argc) sync = argv[++i];
    else if (file.empty()) names &= FileNameArg("rfedit", argv[i], file);
  }
  if (!names) return 2;
  if (file.empty()) {
    std::fputs("usage: rfedit FILE.(rff|rtf) [--at X] [--image PNG] [--save RFF] [--print-pdf PDF] [--sync FILE]\n", stderr);
    return 2;
  }
  try {
    const bool rtf = LowerCase(ExtractFileExt(file)) == ".rtf";
    return Run(file, at, image, !save.empty() ? save : rtf ? ChangeFileExt(file, ".rff") : file,
               !pdf.empty() ? pdf : ChangeFileExt(file, ".pdf"), sync);
  } catch (const Exception& e) {
    std::fprintf(stderr, "rfedit: %s\n", TerminalText(e.Message()).c_str());
    return 1;
  }
}
