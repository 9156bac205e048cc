# Whole jobs through the page-data entry points, checked with the independent stream reader; the
# scripted stand-in program (pkclient.cmake) is put over the program path inside zv-sandbox.
zv_test(pagedata_pdl_job_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdl_job_test.cc
        LIBS zv_pagedata zv_zvstream_reader SANDBOX)
target_compile_definitions(pagedata_pdl_job_test PRIVATE
  ZV_FAKE_PKMODULE="$<TARGET_FILE:zv_fake_pkmodule>")
add_dependencies(pagedata_pdl_job_test zv_fake_pkmodule zvjbigqlm)

find_package(Cups REQUIRED)
# CUPS raster rendered by Ghostscript through whole jobs in the fallback: directly, through the
# host filter and through cupsfilter with the sample PPD (the deliverables at their staged paths).
zv_test(pagedata_raster_road_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_road_test.cc
        LIBS zv_pagedata zv_zvstream_reader zv_test_raster zv_test_support Cups::Cups SANDBOX)
add_dependencies(pagedata_raster_road_test zvrastertozv liblumofilterr libzorvanlumor)
