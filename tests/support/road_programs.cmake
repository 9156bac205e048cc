# The test-side programs a two-way road needs besides the driver and the simulated printer: the
# test backend (a private cupsd's "usb", carrying the job to the simulated printer's link) and the
# stand-in for the CUPS command-file filter that answers the relay's command jobs. The tests build
# them, and so does the demo (ZV_ROAD_PROGRAMS) without building the tests.
include_guard(GLOBAL)
find_library(ZV_CUPS_LIBRARY cups REQUIRED)

add_executable(zv_test_backend ${PROJECT_SOURCE_DIR}/tests/support/zvtest_backend.cc)
target_link_libraries(zv_test_backend PRIVATE zv_base ${ZV_CUPS_LIBRARY})

add_executable(zvcmdfilter ${PROJECT_SOURCE_DIR}/tests/support/zvcmdfilter.cc)
