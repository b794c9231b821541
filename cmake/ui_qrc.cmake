# Writes a Qt resource file that lists every file of the built interface under
# the prefix /ui, keyed by its path relative to the build output.
file(GLOB_RECURSE files RELATIVE ${UI_OUT} ${UI_OUT}/*)
list(SORT files)
set(body "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/ui\">\n")
foreach(f ${files})
  string(APPEND body "  <file alias=\"${f}\">${UI_OUT}/${f}</file>\n")
endforeach()
string(APPEND body "</qresource>\n</RCC>\n")
file(WRITE ${QRC} "${body}")
