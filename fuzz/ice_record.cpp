// Fuzzes the raw record conversion: the bytes of every field type of both table families are decoded;
// what decodes must encode and decode again to the same value.
#include "platform/ice/IceErrors.h"
#include "platform/ice/IceRecord.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qz;

namespace {

// Numbers of a numeric field are rounded to its decimals.
bool Same(const IceField& f, const IceValue& a, const IceValue& b) {
  const auto* x = std::get_if<double>(&a);
  const auto* y = std::get_if<double>(&b);
  if (!x || !y) return a == b;
  if (std::isnan(*x) || std::isnan(*y)) return std::isnan(*x) && std::isnan(*y);
  return *x == *y || (f.Type == ICE_NUMERIC && std::fabs(*x - *y) <= 0.5 * std::pow(10.0, -f.Decimals) + 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const UNSIGNED16 tableType = (data[0] & 1) ? ICE_IDT : ICE_CDX;
  const char* text = (data[0] & 2) ? "A,Char,6;N,Numeric,7,2;D,Date;L,Logical;C,CompactDate;F,Double;I,Integer;S,ShortInt"
                                   : "A,CIChar,5;T,Time;S,TimeStamp;R,Raw,3;U,AutoInc;M,Memo;N,Numeric,4";
  std::vector<IceField> fields;
  try {
    fields = ParseFieldText(text, tableType);
  } catch (const EIceFailure&) {
    return 0;  // the second layout is for IDT tables only
  }
  std::string record(reinterpret_cast<const char*>(data) + 1, size - 1);
  record.resize(LayOutFields(fields), '\0');
  for (const IceField& f : fields) {
    IceValue value;
    try {
      value = DecodeRaw(f, tableType, record.data());
    } catch (const EIceFailure&) {
      continue;
    }
    if (IsBlobType(f.Type)) continue;
    std::string again = record;
    EncodeRaw(f, tableType, value, again.data());
    IceValue back;
    try {
      back = DecodeRaw(f, tableType, again.data());
    } catch (const EIceFailure&) {
      if (f.Type != ICE_NUMERIC) std::abort();  // a number too wide for its field reads "****"
      continue;
    }
    if (!Same(f, value, back)) std::abort();
  }
  return 0;
}
