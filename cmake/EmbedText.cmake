# cmake -DIN=file -DOUT=file.cpp -P EmbedText.cmake
# Writes the bytes of IN as the C++ array ROSTER_TEXT with its size.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(LENGTH "${hex}" n)
math(EXPR n "${n} / 2")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\nextern const char ROSTER_TEXT[];\nextern const size_t ROSTER_TEXT_SIZE;\nconst char ROSTER_TEXT[] = {${bytes} 0};\nconst size_t ROSTER_TEXT_SIZE = ${n};\n")
