# Colour-table records and the fallback converters (grey to black, RGB to grey, complement,
# masking equation, total-output limit), linked whole into the colour engine library.
add_library(zv_cmlib_ctconv STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ctconv_gtok.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctconv_gt.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctconv_simple.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctconv_rf.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctconv_tor.cc)
target_link_libraries(zv_cmlib_ctconv PUBLIC zv_base)
