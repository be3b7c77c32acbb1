# Writes the form description IN as the byte array qzForm_<UNIT> (and its size) into the source file OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char qzForm_${UNIT}[] = {\n  ${bytes}0x00};\n"
  "extern const std::size_t qzFormSize_${UNIT} = ${size};\n")
