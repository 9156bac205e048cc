# The scripted colour-table modules, in a folder of their own that only the parameter test's run
# path names, under module names of PDL IDs this system never delivers.
set(ZV_CT_FAKE_DIR ${CMAKE_CURRENT_BINARY_DIR}/ctfake)
add_library(zv_ct_fake_module SHARED ${PROJECT_SOURCE_DIR}/tests/colour/fakes/ct_fake_module.cc)
add_library(zv_ct_fake_noentry SHARED ${PROJECT_SOURCE_DIR}/tests/colour/fakes/ct_fake_noentry.cc)
set_target_properties(zv_ct_fake_module PROPERTIES OUTPUT_NAME zvfwcm
  LIBRARY_OUTPUT_DIRECTORY ${ZV_CT_FAKE_DIR})
set_target_properties(zv_ct_fake_noentry PROPERTIES OUTPUT_NAME zvkdcmr
  LIBRARY_OUTPUT_DIRECTORY ${ZV_CT_FAKE_DIR})
target_link_libraries(zv_ct_fake_module PRIVATE zv_base)
target_link_libraries(zv_ct_fake_noentry PRIVATE zv_base)

zv_test(colour_ctparam_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctparam_test.cc
  LIBS zv_cmlib_ctobj zv_cmlib_ctlut zv_cmlib_ctconv zv_cmlib32 zv_colour_state zv_wcl zv_base
    zv_ct_fake_module)
set_target_properties(colour_ctparam_test PROPERTIES BUILD_RPATH ${ZV_CT_FAKE_DIR})
add_dependencies(colour_ctparam_test zv_ct_fake_noentry)

# The installed module through the sandbox's Libs folder, which the test's run path names as the
# engine library's own folder does.
zv_test(colour_ctparam_deliverable_test SANDBOX
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctparam_deliverable_test.cc
  LIBS zv_cmlib_ctobj zv_cmlib_ctlut zv_cmlib_ctconv zv_cmlib32 zv_colour_state zv_wcl zv_base
    zv_test_cmdf zv_test_support)
set_target_properties(colour_ctparam_deliverable_test PROPERTIES
  BUILD_RPATH /usr/lib/Zorvan/CUPS_QLMR/Libs)
add_dependencies(colour_ctparam_deliverable_test libzvlumocmr)
