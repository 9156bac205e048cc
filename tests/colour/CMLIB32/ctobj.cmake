# Colour-table objects: start, kernel choice, selection, entry points, types 9 and 10 and the
# high-quality kernels.
zv_test(colour_ctobj_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctobj_test.cc
  LIBS zv_cmlib_ctobj zv_cmlib_ctlut zv_cmlib_ctconv zv_cmlib32 zv_colour_state zv_wcl zv_base)

zv_test(colour_ctobj_library_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctobj_library_test.cc
  LIBS zv_cmlib_ctlut zv_cmlib_ctconv zv_base)
target_compile_definitions(colour_ctobj_library_test PRIVATE
  ZV_COLOUR_ENGINE="$<TARGET_FILE:libzrepcmqlm>")
add_dependencies(colour_ctobj_library_test libzrepcmqlm)

# The same tests against the kernels built for the baseline processor alone: on a machine with
# AVX2 the tests above run the AVX2 build of the line kernels the loader picks.
add_library(zv_cmlib_ctlut_baseline STATIC ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ctlut.cc
  ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ctlut_hq.cc)
target_compile_definitions(zv_cmlib_ctlut_baseline PRIVATE ZV_CTLUT_VECTOR_CLONES=)
target_link_libraries(zv_cmlib_ctlut_baseline PUBLIC zv_base)
zv_test(colour_ctobj_baseline_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctobj_test.cc
  LIBS zv_cmlib_ctobj zv_cmlib_ctlut_baseline zv_cmlib_ctconv zv_cmlib32 zv_colour_state zv_wcl
    zv_base)
