# The look-up kernels against a plain tetrahedral reference; the primitives through the library.
zv_test(colour_ctlut_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctlut_test.cc
  LIBS zv_cmlib_ctlut zv_cmlib_ctconv)

zv_test(colour_ctlut_library_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctlut_library_test.cc
  LIBS zv_cmlib_ctlut zv_cmlib_ctconv zv_base)
target_compile_definitions(colour_ctlut_library_test PRIVATE
  ZV_COLOUR_ENGINE="$<TARGET_FILE:libzrepcmqlm>")
add_dependencies(colour_ctlut_library_test libzrepcmqlm)
