# The image-enhancement engine's parameter side: colour data file naming, raster-operation checks
# and the LCC filter arithmetic, in a static library of their own.
add_library(zv_zvxpke_ke STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ke_naming.cc
  ${CMAKE_CURRENT_LIST_DIR}/lccf.cc
  ${CMAKE_CURRENT_LIST_DIR}/ke_defaults.cc
  ${CMAKE_CURRENT_LIST_DIR}/ke_object.cc
  ${CMAKE_CURRENT_LIST_DIR}/ke_loaders.cc)
target_link_libraries(zv_zvxpke_ke PUBLIC zv_base)
