# The deliverable libzorvanlumor: the page data generator behind its exported C edge.
set(zv_lumor_libs zv_pagedata zv_pkmodule_shared)
if(TARGET zv_frontend_toolbox)
  list(APPEND zv_lumor_libs zv_frontend_toolbox)
endif()
if(TARGET libzorvan_pluvqlm)
  list(APPEND zv_lumor_libs libzorvan_pluvqlm)
endif()
zv_shared_library(libzorvanlumor
  EXPORTS libzorvanlumor.exports
  DEST ${ZV_LIBS_DEST}
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdl_exports.cc
  LIBS ${zv_lumor_libs})
# The band pipeline calls the band codec through its library's exported entries.
if(TARGET libzorvan_pluvqlm)
  target_link_libraries(zv_pagedata PUBLIC libzorvan_pluvqlm)
endif()
