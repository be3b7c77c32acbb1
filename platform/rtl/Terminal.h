// Text a program writes to its terminal (standard output and error): Windows-1252 inside, the terminal's
// encoding outside, which the platform takes to be UTF-8.
#pragma once

#include "platform/rtl/Cp1252.h"

#include <string>
#include <string_view>

namespace qz {

inline std::string TerminalText(std::string_view text) { return AnsiToUtf8(text); }

}  // namespace qz
