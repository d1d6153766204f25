# Turns a text file into a C string literal, one line per source line.
file(STRINGS ${IN} lines)
set(body "")
foreach(line IN LISTS lines)
    string(REPLACE "\\" "\\\\" line "${line}")
    string(REPLACE "\"" "\\\"" line "${line}")
    string(APPEND body "\"${line}\\n\"\n")
endforeach()
file(WRITE ${OUT} "${body}")
