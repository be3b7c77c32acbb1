// rfconvert IN OUT: converts a rich text document by the files' extensions. In: ".rff" (text or binary
// form), ".rtf" (styles added as needed, hyperlinks kept) or ".txt" (UTF-8 with its mark, or valid UTF-8 with
// a byte above 127, in a Unicode style added when the plain style cannot hold it; else Windows-1252). Out:
// ".rff" (text form; "--binary" before the names for the binary form), ".htm"/".html" (UTF-8, a bookmark as an
// anchor of its name, the pictures beside it as NAME_n.bmp/.jpg, which replace those of the file it replaces), ".rtf"
// or ".txt" (Windows-1252 where it holds the text, else UTF-8 with its mark). Needs no display.
// The page set-up (paper, margins) and the page breaks go from RTF and RFF into RTF and RFF; HTML keeps the page
// breaks. A damaged part left out of the input, what the output cannot hold of the page, and a bookmark name or
// link target the output changes, are named on stderr. The output replaces an earlier file of its name only once
// it is written whole and reads back as an input with the same text, page set-up and page breaks; otherwise the
// earlier file stays as it was. Exit codes: 0 done, 1 the input could not be read, 2 usage, formats or files (the
// output not written, with the file's name and the reason, also under a file size limit).
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFItemsText.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/format/RFDocParameters.h"

#include "platform/controls/ControlClasses.h"
#include "platform/gui/WinUser.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Terminal.h"
#include "tools/support/AskedWrites.h"
#include "tools/support/FileNameArg.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include <string_view>

namespace {

using namespace qz;

enum TFormat { fmtUnknown, fmtRFF, fmtText, fmtHTML, fmtRTF };

TFormat FormatOf(const AnsiString& fileName) {
  const AnsiString ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".rff") return fmtRFF;
  if (ext == ".txt") return fmtText;
  if (ext == ".htm" || ext == ".html") return fmtHTML;
  if (ext == ".rtf") return fmtRTF;
  return fmtUnknown;
}

int Fail(int code, const AnsiString& message) {
  std::fprintf(stderr, "rfconvert: %s\n", TerminalText(message).c_str());
  return code;
}

// A text file read as the editor reads it (RFTextFileText, its breaks as the editor's), in the plain style 0,
// or, where that style's code page cannot hold a piece, in a Unicode copy of it (TextForStyle).
bool AddText(TRFDocument& doc, std::string_view bytes) {
  return doc.AddTextWithBreaksW(RFWideStringToRawUnicode(RFTextFileText(bytes)), 0, 0, 0, {});
}

// Reads the input into the document; false with the reader's message. The warning names what was left out.
bool Read(TRFDocument& doc, TFormat format, TMemoryStream& input, const AnsiString& basePath, AnsiString& message,
          AnsiString& warning) {
  if (format == fmtText) {
    if (AddText(doc, std::string_view(static_cast<const char*>(input.Memory()), static_cast<std::size_t>(input.Size()))))
      return true;
    message = "the text could not be read";
    return false;
  }
  if (format == fmtRTF) {
    TRFRTFReaderProperties rtf;
    rtf.UnicodeMode = rfruMixed;
    rtf.TextStyleMode = rtf.ParaStyleMode = rfrsAddIfNeeded;
    rtf.BasePath = basePath;
    rtf.ReadDocParameters = true;
    int index = 0;
    const TRFRTFErrorCode code = rtf.InsertFromStream(&input, &doc, index);
    warning = rtf.Warning();
    if (code == rtf_err_OK) return true;
    message = Format("RTF error %d, %d items read", {static_cast<int>(code), doc.ItemCount()});
    return false;
  }
  TRFLayoutInfo layout;
  if (doc.LoadRFFFromStream(&input, &layout)) return true;
  if (doc.DocParameters) {  // a page set-up that cannot be read: the document without it
    doc.Clear();
    doc.DocParameters.reset();
    doc.DocParametersMaker = nullptr;
    input.SetPosition(0);
    if (doc.LoadRFFFromStream(&input, &layout)) {
      warning = "the page set-up left out";
      return true;
    }
  }
  message = Format("Invalid RFF format (warnings 0x%.2x, %d items read)", {doc.RFFWarnings, doc.ItemCount()});
  return false;
}

// The pictures of an HTML file go next to it, named after it: NAME_1.bmp, NAME_2.jpg ...
AnsiString PicturePrefix(const AnsiString& html) { return ChangeFileExt(ExtractFileName(html), "") + "_"; }

bool IsPictureName(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) return false;
  rest = rest.substr(digits);
  return rest == ".bmp" || rest == ".jpg";
}

// The picture files beside the HTML file now.
std::set<AnsiString> PictureFiles(const AnsiString& html) {
  std::set<AnsiString> names;
  const AnsiString prefix = PicturePrefix(html);
  TSearchRec rec;
  for (Integer e = FindFirst(ExtractFilePath(html) + prefix + "*", faAnyFile & ~faDirectory, rec); e == 0; e = FindNext(rec))
    if (IsPictureName(rec.Name, prefix)) names.insert(rec.Name);
  FindClose(rec);
  return names;
}

// Of those, the pictures the HTML file there now shows: an earlier conversion's.
std::set<AnsiString> PicturesShown(const AnsiString& html, const std::set<AnsiString>& pictures) {
  std::set<AnsiString> shown;
  // no pictures beside it, nothing to read (the output may be a pipe, which a read would wait on)
  if (pictures.empty() || !FileExists(html)) return shown;
  TMemoryStream earlier;
  try {
    earlier.LoadFromFile(html);
  } catch (const Exception&) {
    return shown;
  }
  const std::string_view text(static_cast<const char*>(earlier.Memory()), static_cast<std::size_t>(earlier.Size()));
  for (const AnsiString& name : pictures)
    for (const std::string& form : {AnsiToUtf8(name), AnsiToUtf8(RFEscapeHTMLAttribute(name, true))})
      if (text.find(form) != std::string_view::npos) shown.insert(name);
  return shown;
}

void DeletePictures(const AnsiString& html, const std::set<AnsiString>& names) {
  for (const AnsiString& name : names)
    if (!DeleteFile(ExtractFilePath(html) + name))
      std::fprintf(stderr, "rfconvert: %s\n", TerminalText(Format("%s: could not be removed", {ExtractFilePath(html) + name})).c_str());
}

// HTML is UTF-8 and says so; a bookmark is an anchor of its name.
bool Write(TRFDocument& doc, TFormat format, TStream* output, const AnsiString& out, const AnsiString& title) {
  switch (format) {
    case fmtText: return doc.SaveTextFileToStream(output, 80);
    case fmtHTML:
      return doc.SaveHTMLToStream(output, ExtractFilePath(out), title,
                                  rfsoUTF8 | rfsoUseCheckpointsNames | rfsoPageBreaks, clNone, 0, 0, 0, 0,
                                  PicturePrefix(out));
    case fmtRTF:
      if (doc.GetDocParameters(false)) doc.RTFOptions |= rfrtfSaveDocParameters;
      return doc.SaveRTFToStream(output, clNone);
    default: return doc.SaveRFFToStream(output, nullptr);
  }
}

// A document as rfconvert reads it: hyperlink targets travel as the items' string tags, and a page set-up read
// goes into page parameters.
void Prepare(TRFDocument& doc) {
  doc.DocParametersMaker = [] { return new TRFDocParameters; };
  doc.Options |= rfoTagsArePChars;
  doc.OnReadHyperlink = [](const AnsiString& target, const AnsiString&, const AnsiString&, TRFTag& tag, Integer&) {
    tag.Text = target;
  };
  doc.OnWriteHyperlink = [](TCustomRFData* rfData, int itemNo, int, AnsiString& target, AnsiString&) {
    if (rfData->GetItem(itemNo)->Tag.Text) target = *rfData->GetItem(itemNo)->Tag.Text;
  };
}

// The text a written file must read back with: a text or RFF file the plain text, RTF the text of the items
// (what RTF keeps of a document, however a reader lays out tables, breaks and list markers) but for empty
// paragraphs at the end: after a table that ends the document a reader makes one of the table's end whether or
// not the file has it, as word processors do.
WideString TextToKeep(TRFDocument& doc, TFormat format) {
  if (format != fmtRTF) return doc.GetPlainText(80);
  WideString text = RFItemsText(doc);
  while (!text.empty() && text.back() == u'\n') text.pop_back();
  return text;
}

int PageBreakCount(TRFDocument& doc) {
  int count = 0;
  for (int i = 0; i < doc.ItemCount(); ++i) count += doc.GetItem(i)->GetNewPageBefore();
  return count;
}

// The page set-up as RTF words ("" without one).
AnsiString PageSetUp(TRFDocument& doc) {
  TCustomRFDocParameters* parameters = doc.GetDocParameters(false);
  if (!parameters) return {};
  TMemoryStream words;
  parameters->SaveToRTF(&words);
  return AnsiString(static_cast<const char*>(words.Memory()), static_cast<std::size_t>(words.Size()));
}

// What the output format cannot hold of the document's page ("" when it holds all).
AnsiString PageLoss(TRFDocument& doc, TFormat format) {
  if (format == fmtRTF || format == fmtRFF) return {};
  AnsiString lost;
  if (doc.GetDocParameters(false)) lost = "the page set-up";
  const int breaks = PageBreakCount(doc);
  if (format == fmtText && breaks > 0)
    lost += Format("%s%d page break%s", {lost.empty() ? "" : " and ", breaks, breaks == 1 ? "" : "s"});
  return lost.empty() ? lost : lost + " not kept";
}

// The bookmarks (with their names) and the links (with their targets), in order.
std::vector<std::pair<const char*, AnsiString>> NamesAndTargets(TRFDocument& doc) {
  std::vector<std::pair<const char*, AnsiString>> names;
  for (int i = 0; i < doc.ItemCount(); ++i) {
    const TCustomRFItemInfo* item = doc.GetItem(i);
    if (item->Checkpoint) names.emplace_back("bookmark", item->Checkpoint->Name);
    if (item->Tag.Text && item->QueryBoolInContext(2, doc.GetRFStyle())) names.emplace_back("link to", *item->Tag.Text);
  }
  return names;
}

// What the written file changes of the names and targets (RTF names a bookmark by letters, digits and "_"; one
// without a name gets one), as a warning; empty when it keeps them.
AnsiString ChangedNames(TRFDocument& written, TRFDocument& read) {
  const auto before = NamesAndTargets(written), after = NamesAndTargets(read);
  AnsiString changes;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const auto& [kind, name] = before[i];
    if (kind == after[i].first && (name == after[i].second || (name.empty() && *kind == 'b'))) continue;
    changes += Format("%s%s \"%s\" is written as %s \"%s\"",
                      {AnsiString(changes.empty() ? "" : ", "), AnsiString(kind), name, AnsiString(after[i].first),
                       after[i].second});
  }
  if (before.size() != after.size()) changes += AnsiString(changes.empty() ? "" : ", ") + "bookmarks or links are lost";
  return changes;
}

// Whether the written file reads back as an input would (HTML is not read), with the document's text; false
// with the reader's message. basePath is the folder of the file the output becomes. What it changes of the
// names and targets goes into changed.
bool ReadsBack(TRFDocument& written, TFormat format, const AnsiString& file, const AnsiString& basePath,
               AnsiString& message, AnsiString& changed) {
  if (format == fmtHTML) return true;
  TRFStyle style(nullptr);
  TRFDocument doc(&style);
  Prepare(doc);
  TMemoryStream input;
  input.LoadFromFile(file);
  AnsiString warning;
  if (!Read(doc, format, input, basePath, message, warning)) {
    message = "it does not read back: " + message;
    return false;
  }
  if (TextToKeep(doc, format) != TextToKeep(written, format)) {
    message = "it does not read back: the text differs";
    return false;
  }
  if (format == fmtText) return true;
  changed = ChangedNames(written, doc);
  if (PageSetUp(doc) != PageSetUp(written)) {
    message = "it does not read back: the page set-up differs";
    return false;
  }
  if (PageBreakCount(doc) == PageBreakCount(written)) return true;
  message = "it does not read back: the page breaks differ";
  return false;
}

int Run(int argc, char** argv) {
  bool binary = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--binary") == 0) {
    binary = true;
    ++first;
  }
  if (argc - first != 2) return Fail(2, "usage: rfconvert [--binary] IN.(rff|rtf|txt) OUT.(rff|txt|htm|html|rtf)");
  AnsiString in, out;
  for (int i : {first, first + 1})
    if (!FileNameArg("rfconvert", argv[i], i == first ? in : out)) return 2;
  const TFormat inFormat = FormatOf(in), outFormat = FormatOf(out);
  if (!inFormat || inFormat == fmtHTML) return Fail(2, Format("%s: unknown input format", {in}));
  if (!outFormat) return Fail(2, Format("%s: unknown output format", {out}));
  InitGuiWithoutWindows();
  RFRegisterItemClasses();
  RFTableStartup();
  RegisterControlClasses();
  TRFStyle style(nullptr);
  TRFDocument doc(&style);
  if (binary) doc.RFFOptions |= rffoSaveBinary;
  Prepare(doc);
  TMemoryStream input;
  try {
    input.LoadFromFile(in);
  } catch (const Exception& e) {
    return Fail(2, Format("%s: %s", {in, e.Message()}));
  }
  AnsiString message, warning;
  if (!Read(doc, inFormat, input, ExtractFilePath(in), message, warning)) return Fail(1, Format("%s: %s", {in, message}));
  if (!warning.empty()) std::fprintf(stderr, "rfconvert: %s\n", TerminalText(Format("%s: %s", {in, warning})).c_str());
  // An HTML file replaces the pictures of the one before it; a failed conversion leaves none of its own.
  const std::set<AnsiString> before = outFormat == fmtHTML ? PictureFiles(out) : std::set<AnsiString>();
  const std::set<AnsiString> earlier = PicturesShown(out, before);
  auto written = [&] {
    std::set<AnsiString> added;
    if (outFormat != fmtHTML) return added;
    for (const AnsiString& name : PictureFiles(out))
      if (!before.count(name)) added.insert(name);
    return added;
  };
  AnsiString changed;
  const AnsiString loss = PageLoss(doc, outFormat);
  if (!loss.empty()) std::fprintf(stderr, "rfconvert: %s\n", TerminalText(Format("%s: %s", {out, loss})).c_str());
  try {
    TMemoryStream output;
    if (!Write(doc, outFormat, &output, out, ChangeFileExt(ExtractFileName(in), ""))) {
      DeletePictures(out, written());
      return Fail(2, Format("%s: writing failed", {out}));
    }
    SaveFileReplacing(out, std::string_view(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size())),
                      [&](const AnsiString& file, AnsiString& reason) {
                        return ReadsBack(doc, outFormat, file, ExtractFilePath(out), reason, changed);
                      });
  } catch (const Exception& e) {
    DeletePictures(out, written());
    return Fail(2, Format("%s: %s", {out, e.Message()}));
  }
  DeletePictures(out, earlier);
  if (!changed.empty()) std::fprintf(stderr, "rfconvert: %s\n", TerminalText(Format("%s: %s", {out, changed})).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();  // a file size limit is a write error like a full disk
  return Run(argc, argv);
}
