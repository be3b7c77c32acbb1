# Writes the file IN as the byte array <PREFIX>_<NAME> (and its size <PREFIX>Size_<NAME>) into the source
# file OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${PREFIX}_${NAME}[] = {\n  ${bytes}0x00};\n"
  "extern const std::size_t ${PREFIX}Size_${NAME} = ${size};\n")
