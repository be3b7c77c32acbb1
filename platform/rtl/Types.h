// Basic types of the class library: 8-bit Windows-1252 strings, fixed-size integers, floats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

using AnsiString = std::string;      // Windows-1252 bytes
using WideString = std::u16string;   // UTF-16
using Byte = std::uint8_t;
using Word = std::uint16_t;
using DWORD = std::uint32_t;
using Cardinal = std::uint32_t;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using Extended = long double;
using TDateTime = double;            // days since 30 December 1899
using TBytes = std::vector<Byte>;

}  // namespace qz
