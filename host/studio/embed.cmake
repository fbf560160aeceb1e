# Writes OUT, a header holding each of FILES (a ;-list) as a string_view named after the
# file (index.html -> index_html), so the page ships inside the tool.
set(text "// Generated from host/studio/web at build time; edit the files there.\n#pragma once\n#include <string_view>\nnamespace studio_web {\n")
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  string(MAKE_C_IDENTIFIER ${name} id)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "inline constexpr char ${id}_bytes[] = {${bytes}0};\n")
  string(APPEND text "inline constexpr std::string_view ${id}{${id}_bytes, sizeof ${id}_bytes - 1};\n")
endforeach()
string(APPEND text "}  // namespace studio_web\n")
file(WRITE ${OUT} "${text}")
