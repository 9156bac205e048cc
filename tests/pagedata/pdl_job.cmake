# Whole jobs through the page-data entry points, checked with the independent stream reader; the
# scripted stand-in program (pkclient.cmake) is put over the program path inside zv-sandbox.
list(APPEND ZV_PAGEDATA_CUSTOM_TESTS pdl_job_test)
zv_test(pagedata_pdl_job_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdl_job_test.cc
        LIBS zv_pagedata zv_zvstream_reader SANDBOX)
target_compile_definitions(pagedata_pdl_job_test PRIVATE
  ZV_FAKE_PKMODULE="$<TARGET_FILE:zv_fake_pkmodule>")
add_dependencies(pagedata_pdl_job_test zv_fake_pkmodule)

# CUPS raster rendered by Ghostscript through a whole job in the fallback.
find_package(Cups REQUIRED)
list(APPEND ZV_PAGEDATA_CUSTOM_TESTS raster_road_test)
zv_test(pagedata_raster_road_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_road_test.cc
        LIBS zv_pagedata zv_zvstream_reader Cups::Cups SANDBOX)
