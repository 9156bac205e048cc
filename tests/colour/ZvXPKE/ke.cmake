# The image-enhancement engine's parameter side.
zv_test(colour_ke_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ke_naming_test.cc ${CMAKE_CURRENT_LIST_DIR}/lccf_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/ke_object_test.cc ${CMAKE_CURRENT_LIST_DIR}/ke_loaders_test.cc
  LIBS zv_zvxpke_ke zv_zvxpke zv_cmdf zv_wcl zv_test_cmdf)

# The built-in curves in the tree must be what the generator makes, and its rules must hold.
find_program(ZV_PYTHON3 NAMES python3 REQUIRED)
add_test(NAME colour_ke_tables
  COMMAND ${ZV_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/gen_ke_tables.py --check)
