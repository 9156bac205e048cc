# The halftone object and its side of the colour-module exchange, linked whole into the colour
# engine library, which exports its HT_* entry points. Like the kernels, it leaves the portability
# layer to the engine (tests link zv_wcl beside it).
add_library(zv_cmlib_htobj STATIC
  ${CMAKE_CURRENT_LIST_DIR}/htobj.cc
  ${CMAKE_CURRENT_LIST_DIR}/ht_module.cc)
target_link_libraries(zv_cmlib_htobj PUBLIC zv_cmlib_halftone)
target_link_libraries(libzrepcmqlm PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zv_cmlib_htobj>")
