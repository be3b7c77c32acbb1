// Fuzz target of tables in RFF and RTF: any input with the table item registered, loaded as a whole document,
// inserted into one or (option bit 16) imported as RTF, reads or answers false, and what was read saves again
// in both RFF forms, as text and as RTF.
#include "richtext/model/RFItems.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/table/RFTable.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qz::RFRegisterItemClasses();
  qz::RFTableStartup();
  qz::TRFStyle style(nullptr);
  qz::TRFDocument doc(&style);
  doc.RFFOptions = static_cast<qz::TRFFOptions>(doc.RFFOptions & ~qz::rffoSaveBinary);
  qz::TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (data[0] & 16) {
    qz::TRFRTFReaderProperties props;
    props.TextStyleMode = props.ParaStyleMode = qz::rfrsAddIfNeeded;
    props.UseSingleCellPadding = data[0] & 2;
    int index = 0;
    props.InsertFromStream(&stream, &doc, index);
  } else if (data[0] & 2) {
    doc.AddRawText("x", 0, 0);
    int index = 1;
    doc.InsertRFFFromStream(&stream, index, nullptr, (data[0] & 4) != 0, false);
  } else {
    doc.LoadRFFFromStream(&stream, nullptr);
  }
  for (qz::TRFFOptions binary : {qz::TRFFOptions{0}, qz::rffoSaveBinary}) {
    doc.RFFOptions = static_cast<qz::TRFFOptions>((doc.RFFOptions & ~qz::rffoSaveBinary) | binary);
    qz::TStringStream out;
    doc.SaveRFFToStream(&out, nullptr);
    qz::TStringStream text;
    doc.SaveTextToStream("", &text, true, (data[0] & 8) != 0, false, 10);
  }
  qz::TStringStream rtf;
  doc.SaveRTFToStream(&rtf, qz::clNone);
  return 0;
}
