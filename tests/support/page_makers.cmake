# Page makers shared by the tests and the benchmarks (which are built without the tests):
# documents rendered by Ghostscript, the codec's synthetic pages and CUPS raster files read back. Whichever folder comes first
# declares them, so each source is compiled once per build.
include_guard(GLOBAL)
add_library(zv_test_gs_render STATIC ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc)
target_link_libraries(zv_test_gs_render PUBLIC zv_base)
add_library(zv_codec_samples STATIC ${PROJECT_SOURCE_DIR}/tests/codec/sample_pages.cc)
find_library(ZV_CUPS_LIBRARY cups REQUIRED)
add_library(zv_test_raster_file STATIC ${PROJECT_SOURCE_DIR}/tests/support/raster_file.cc)
target_link_libraries(zv_test_raster_file PUBLIC ${ZV_CUPS_LIBRARY})
