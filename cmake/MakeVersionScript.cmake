# Turns a list of exported names (one per line, '#' comments) into a linker version script.
# A line "include <file>" takes the names of another list (a path relative to this list), so a
# static library's names are listed once and each deliverable that links it includes them.
function(zv_read_export_names file out)
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${file}" lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^include[ \t]+(.+)$")
      zv_read_export_names("${dir}/${CMAKE_MATCH_1}" included)
      string(APPEND names "${included}")
    elseif(line)
      string(APPEND names "    ${line};\n")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

zv_read_export_names("${IN}" names)
file(WRITE "${OUT}" "{\n  global:\n${names}  local:\n    *;\n};\n")
