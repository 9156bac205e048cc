# Halftone records, screeners, error diffusion and TBIC: a static library of their own, linked
# into the colour engine library. The tables under data/ are made by
# scripts/gen_halftone_tables.py.
add_library(zv_cmlib_halftone STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ht_tables.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_screen.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_matrix.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_ed.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_tbic.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_clear.cc)
# Its heap is the portability layer's: the engine library carries zv_wcl whole, and every other
# user links zv_wcl beside it (a second link here would define the layer twice in the engine).
target_link_libraries(libzrepcmqlm PRIVATE zv_cmlib_halftone)
