# The image-enhancement engine's parameter side.
zv_test(colour_ke_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ke_naming_test.cc ${CMAKE_CURRENT_LIST_DIR}/lccf_test.cc
  LIBS zv_zvxpke_ke)
