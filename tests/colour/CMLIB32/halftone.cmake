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
