// Fuzzes the engine's expression language: whatever parses must evaluate over a full and an empty
// record, with and without exactness, and give key bytes.
#include "platform/ice/IceErrors.h"
#include "platform/ice/IceExpr.h"

#include <cstdint>
#include <string_view>

using namespace qz;

namespace {

// The last number is the field's offset, the previous offset plus the previous length: CITY starts
// at 10 and takes 8, so PRICE starts at 18.
const std::vector<IceField> kFields = {
    {"NAME", ICE_STRING, 10, 0, 0},   {"CITY", ICE_CISTRING, 8, 0, 10}, {"PRICE", ICE_NUMERIC, 8, 2, 18},
    {"DAY", ICE_DATE, 4, 0, 26},      {"OK", ICE_LOGICAL, 1, 0, 30},    {"NOTE", ICE_MEMO, 4, 0, 31},
    {"AT", ICE_TIME, 4, 0, 35},       {"STAMP", ICE_TIMESTAMP, 8, 0, 39}, {"COUNT", ICE_INTEGER, 4, 0, 47},
};

// Logical, time and integer fields share the default 1; the timestamp is the date's value times
// the milliseconds of a day.
IceValue Full(std::size_t i) {
  switch (kFields[i].Type) {
    case ICE_STRING:
    case ICE_CISTRING:
    case ICE_MEMO: return std::string("Abc \xE4\xDF");
    case ICE_NUMERIC: return -12.5;
    case ICE_DATE: return Int64(2451545);
    case ICE_TIMESTAMP: return Int64(2451545) * 86400000;
    default: return Int64(1);
  }
}

IceValue Empty(std::size_t) { return {}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Only EIceFailure counts as a refusal, whether parsing or evaluation raises it; any other
  // exception leaves the target and ends the run as a finding.
  try {
    const IceExpr expr(text, kFields);
    for (bool exact : {false, true}) {
      expr.Evaluate(Full, exact);
      expr.Evaluate(Empty, exact);
    }
    expr.KeyBytes(Full);
    if (expr.Kind() == IceExprKind::Logical) expr.IsTrue(Empty, false);
  } catch (const EIceFailure&) {
  }
  return 0;
}
