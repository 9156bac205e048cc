# Look-up kernels of the colour-table types, linked whole into the colour engine library.
add_library(zv_cmlib_ctlut STATIC ${CMAKE_CURRENT_LIST_DIR}/ctlut.cc)
target_link_libraries(zv_cmlib_ctlut PUBLIC zv_base)
