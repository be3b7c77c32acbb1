// Fuzz target of tables in RFF: any input with the table item registered, loaded as a whole document or
// inserted into one, reads or answers false, and what was read saves again in both forms and as text.
#include "richtext/model/RFItems.h"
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
  if (data[0] & 2) {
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
  return 0;
}
