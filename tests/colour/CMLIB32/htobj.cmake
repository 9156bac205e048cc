# The halftone object with the scripted colour module of tests/colour/fakes/. The fake is built
# under the module name of PDL ID 192 (libzvrwcm.so), which this system never delivers, so it
# never stands in for the real module; it is not staged. The test links it, so the object's
# load by bare name finds the copy already in the process.
add_library(zvrwcm_ht_fake SHARED ${PROJECT_SOURCE_DIR}/tests/colour/fakes/ht_fake_module.cc)
set_target_properties(zvrwcm_ht_fake PROPERTIES OUTPUT_NAME zvrwcm)

zv_test(colour_htobj_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/htobj_test.cc
  LIBS zv_cmlib_htobj zv_cmlib_halftone zv_cmlib32 zv_colour_state zv_wcl zv_qemvx zvrwcm_ht_fake)

# The installed engine and module, inside the sandbox.
zv_test(colour_htobj_deliverable_test SANDBOX
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/htobj_deliverable_test.cc
  LIBS zv_base zv_test_cmdf zv_test_support ${CMAKE_DL_LIBS})
add_dependencies(colour_htobj_deliverable_test libzrepcmqlm libzvlumocmr)
