# Colour-table objects and their parameters from the colour module, linked whole into the colour
# engine library.
add_library(zv_cmlib_ctobj STATIC ${CMAKE_CURRENT_LIST_DIR}/ctobj.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctparam.cc)
target_link_libraries(zv_cmlib_ctobj PUBLIC zv_base)
# The engine library carries it whole beside the kernels, converters, printer naming, colour
# state and portability layer it calls; other users link those beside it.
