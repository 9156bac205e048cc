# Look-up kernels of the colour-table types, linked whole into the colour engine library.
add_library(zv_cmlib_ctlut STATIC ${CMAKE_CURRENT_LIST_DIR}/ctlut.cc
  ${CMAKE_CURRENT_LIST_DIR}/ctlut_hq.cc)
# Type 10 limits the total output through the converters' ProcessTOR: users link
# zv_cmlib_ctconv beside it (the engine library carries both whole, where a link between them
# would name them twice).
target_link_libraries(zv_cmlib_ctlut PUBLIC zv_base)
