# Tests of the halftone kernels. The unit tests also run in the ThreadSanitizer build
# (`make tsan`) for the planes screened on separate threads.
find_package(Threads REQUIRED)
zv_test(colour_halftone_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ht_screen_test.cc ${CMAKE_CURRENT_LIST_DIR}/ht_matrix_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/ht_ed_test.cc ${CMAKE_CURRENT_LIST_DIR}/ht_tbic_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/ht_threads_test.cc
  LIBS zv_cmlib_halftone zv_wcl zv_qemvx Threads::Threads)

# The data files in the tree must be what the generator makes, and its rules must hold.
find_program(ZV_PYTHON3 NAMES python3 REQUIRED)
add_test(NAME colour_halftone_tables
  COMMAND ${ZV_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/gen_halftone_tables.py --check)

# The screeners built for the baseline processor alone: on a machine with AVX2 the tests above run
# the AVX2 row loop the processor check picks.
add_library(zv_cmlib_halftone_baseline STATIC ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_tables.cc
  ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_screen.cc ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_matrix.cc
  ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_ed.cc ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_tbic.cc
  ${PROJECT_SOURCE_DIR}/colour/CMLIB32/ht_clear.cc)
target_compile_definitions(zv_cmlib_halftone_baseline PRIVATE ZV_SCREEN_BASELINE_ONLY)
zv_test(colour_halftone_baseline_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ht_screen_test.cc
  LIBS zv_cmlib_halftone_baseline zv_wcl zv_qemvx)
