// Fuzz target of the RTF reader: any input reads to a result code with every event handler assigned, without
// reading past the data, or (option bit 4) imports into a document, which, when the input reads, keeps its text
// through RFF, RTF and plain text written and read again; the first byte picks the options.
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "tests/support/RichTextRoundTrip.h"

#include <cstdio>
#include <cstdlib>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 16) {
    static const bool registered = (qz::RFRegisterItemClasses(), true);
    (void)registered;
    qz::TRFStyle style(nullptr);
    qz::TRFDocument doc(&style), header(&style);
    qz::TRFRTFReaderProperties props;
    props.UnicodeMode = data[0] & 8 ? qz::rfruMixed : qz::rfruNoUnicode;
    props.TextStyleMode = props.ParaStyleMode = data[0] & 32 ? qz::rfrsUseClosest : qz::rfrsAddIfNeeded;
    props.HeaderData = data[0] & 64 ? &header : nullptr;
    qz::TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    int index = 0;
    if (props.InsertFromStream(&stream, &doc, index) != qz::rtf_err_OK) return 0;
    const std::string fault = qz::test::RoundTripFault(doc);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      std::abort();
    }
    return 0;
  }
  qz::TRFRTFReader reader(nullptr);
  reader.TabAsSeparateText = data[0] & 1;
  reader.ConvertHighlight = static_cast<qz::TRFRTFHighlightConvert>((data[0] >> 1) % 3);
  std::size_t chars = 0;
  reader.OnNewText = [&](qz::TObject*, const qz::AnsiString& text, qz::TRFRTFPosition) { chars += text.size(); };
  if (data[0] & 8)
    reader.OnNewUnicodeText = [&](qz::TObject*, const qz::WideString& text, qz::TRFRTFPosition) { chars += text.size(); };
  reader.OnNewPicture = [](qz::TObject*, qz::TRFRTFPicture*, qz::TGraphic*, qz::TRFRTFPosition, const qz::AnsiString&,
                           bool& inserted) { inserted = false; };
  reader.OnNewObject = [](qz::TObject*, qz::TRFRTFObject*, qz::TRFRTFPosition, bool& inserted) { inserted = false; };
  reader.OnNote = [](qz::TObject*, qz::TRFRTFNoteEventType, qz::TRFRTFPosition) {};
  reader.OnTable = [](qz::TObject*, qz::TRFRTFTableEventKind, bool&) {};
  reader.OnHeaderFooter = [](qz::TObject*, qz::TRFRTFHeaderFooterType, bool, bool& supported) { supported = true; };
  reader.OnUpdateMarker = [](qz::TObject*) {};
  reader.OnNewSeq = [](qz::TObject*, qz::TRFRTFPosition, const qz::AnsiString&, qz::TRFRTFSeqType, bool, qz::Integer) {};
  qz::TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  reader.ReadFromStream(&stream);
  return 0;
}
