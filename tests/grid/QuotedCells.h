// Rows of two cells that a copy of the grid must quote to bring them back as they were: lone inch signs,
// quotes at the start, the end and inside, line breaks, TABs and both.
#pragma once

#include <string>
#include <vector>

namespace qz {

inline const std::vector<std::vector<std::string>> kQuotedCells = {
    {"Rohr", "\""},
    {"Muffe", "\""},
    {"\"Zoll\"", "3\""},
    {"a \"b\"\r\nc", "Ende \""},
    {"Tab\there", "\"\""},
    {"beides\r\n\"q\"\tz", "Mitte \"x\" y"},
    {"\"a", ""},
    {"", "zwei\r\n\r\nLeer"},
};

}  // namespace qz
