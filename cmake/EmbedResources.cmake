# Turns every file below ROOT into a byte array in OUT, keyed by its path
# relative to ROOT ("STR#/128.txt").
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*)
list(SORT files)
set(body "")
set(table "")
set(i 0)
foreach(rel ${files})
  file(READ ${ROOT}/${rel} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const unsigned char r${i}[] = {${bytes}0};\n")
  string(APPEND table "  {\"${rel}\", r${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from Resources/ by cmake/EmbedResources.cmake.\n#include \"Platform/Toolbox/EmbeddedResources.h\"\n${body}
static const EmbeddedResource kTable[] = {\n${table}  {nullptr, nullptr, 0}\n};\n
const EmbeddedResource* QyEmbeddedResources() { return kTable; }\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
