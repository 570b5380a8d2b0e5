# Turns the page into a C++ byte array, so the program carries it.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\nnamespace sag::web {\nextern const unsigned char kPageBytes[] = {${bytes}0};\nextern const size_t kPageSize = ${size};\n}  // namespace sag::web\n")
