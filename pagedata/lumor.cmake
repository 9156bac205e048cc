# The deliverable libzorvanlumor: the page data generator behind its exported C edge.
# The generator writes its failure lines through the front end's toolbox and calls the band codec
# through its library's exported entries.
target_link_libraries(zv_pagedata PUBLIC zv_frontend_toolbox libzorvan_pluvqlm)
zv_shared_library(libzorvanlumor
  EXPORTS libzorvanlumor.exports
  DEST ${ZV_LIBS_DEST}
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdl_exports.cc
  LIBS zv_pagedata zv_frontend_toolbox zv_pkmodule_shared libzorvan_pluvqlm)
