// Fuzz target of the RFF reader: any input, loaded as a whole document or inserted into one, reads or
// answers false without reading past the data, and what was read saves again in both forms; a document read
// whole keeps its text through RFF, RTF and plain text written and read again.
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItems.h"
#include "tests/support/RichTextRoundTrip.h"

#include <cstdio>
#include <cstdlib>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qz::RFRegisterItemClasses();
  qz::TRFStyle style(nullptr);
  qz::TRFDocument doc(&style);
  doc.RFFOptions = static_cast<qz::TRFFOptions>(0xFFFF & ~qz::rffoSaveBinary);
  if (data[0] & 1) doc.Options |= qz::rfoTagsArePChars;
  qz::TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qz::TRFLayoutInfo layout;
  qz::TRFBackground background(true);
  qz::TColor color = qz::clNone;
  if (data[0] & 2) {
    doc.AddRawText("x", 0, 0);
    int index = 1;
    doc.InsertRFFFromStream(&stream, index, &layout, (data[0] & 4) != 0, false, &background, &color);
  } else if (doc.LoadRFFFromStream(&stream, &layout, &background, &color)) {
    const std::string fault = qz::test::RoundTripFault(doc);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      std::abort();
    }
  }
  for (qz::TRFFOptions binary : {qz::TRFFOptions{0}, qz::rffoSaveBinary}) {
    doc.RFFOptions = static_cast<qz::TRFFOptions>((doc.RFFOptions & ~qz::rffoSaveBinary) | binary);
    qz::TStringStream out;
    doc.SaveRFFToStream(&out, &layout, &background, color);
    qz::TStringStream text;
    doc.SaveTextToStream("", &text, true, (data[0] & 8) != 0, false, 10);
  }
  return 0;
}
