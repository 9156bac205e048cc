# The colour-table converters, their tables' generator and the colour engine's exported forms.
zv_test(colour_ctconv_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctconv_grey_test.cc ${CMAKE_CURRENT_LIST_DIR}/ctconv_colour_test.cc
  LIBS zv_cmlib_ctconv)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME colour_ctconv_tables_match_generator
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gen_ctconv_tables.py
    --check ${PROJECT_SOURCE_DIR}/colour/CMLIB32/data/rf_tables.inc)

zv_test(colour_ctconv_library_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctconv_library_test.cc
  LIBS zv_cmlib_ctconv zv_base)
target_compile_definitions(colour_ctconv_library_test PRIVATE
  ZV_COLOUR_ENGINE="$<TARGET_FILE:libzrepcmqlm>")
add_dependencies(colour_ctconv_library_test libzrepcmqlm)
