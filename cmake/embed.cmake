# Writes a C++ source that holds the bytes of IN as a char array named SYM
# (with SYM_size), so that data files ship inside the program.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
file(WRITE "${OUT}.tmp"
  "#include <cstddef>\nextern const char ${SYM}[];\nextern const std::size_t ${SYM}_size;\n"
  "alignas(8) const char ${SYM}[] = {${body}'\\0'};\n"
  "const std::size_t ${SYM}_size = ${size};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
