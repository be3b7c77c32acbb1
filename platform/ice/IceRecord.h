// Fields of an engine table and the raw record layout: the field text of a new table, offsets, and the
// conversion of one field between its raw bytes and its stored value, with the empty encodings of the
// two table families.
#pragma once

#include "platform/ice/IceTypes.h"
#include "platform/rtl/Types.h"

#include <string_view>
#include <variant>
#include <vector>

namespace qz {

struct IceField {
  AnsiString Name;
  UNSIGNED16 Type = 0;
  UNSIGNED32 Length = 0;  // bytes in the raw record
  UNSIGNED16 Decimals = 0;
  UNSIGNED32 Offset = 0;
};

// A stored value: empty, a whole number, a floating-point number or bytes.
using IceValue = std::variant<std::monostate, Int64, double, std::string>;

constexpr UNSIGNED32 ICE_MAX_FIELD_NAME = 128;

// Parses "Name,Char,10;Count,Integer;" for a table of that type and lays the fields out.
std::vector<IceField> ParseFieldText(std::string_view text, UNSIGNED16 tableType);
// Sets the offsets from the lengths; answers the record length.
UNSIGNED32 LayOutFields(std::vector<IceField>& fields);

// Memo, binary, image and variable text: stored apart, only a word in the raw record.
bool IsBlobType(UNSIGNED16 type);
// The SQLite column type a field is stored as.
const char* StorageType(UNSIGNED16 type);

// The field's raw bytes (at raw + Offset) for a value; an empty value writes the empty encoding.
void EncodeRaw(const IceField& field, UNSIGNED16 tableType, const IceValue& value, char* raw);
// The value the field's raw bytes hold; empty for the empty encodings. Fails (invalid argument) on
// bytes that hold no value of the type.
IceValue DecodeRaw(const IceField& field, UNSIGNED16 tableType, const char* raw);

// Julian day numbers and the eight-digit date text "YYYYMMDD"; 0 for an empty or impossible date.
Integer JulianFromDateText(std::string_view text);
AnsiString DateTextFromJulian(Integer julian);

}  // namespace qz
