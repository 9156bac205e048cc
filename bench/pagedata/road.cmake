# The whole page road: CUPS raster of a 10-page text document through a job to the bare stream.
find_package(Cups REQUIRED)
add_library(zv_bench_raster_doc STATIC ${CMAKE_CURRENT_SOURCE_DIR}/raster_doc.cc)
target_link_libraries(zv_bench_raster_doc PUBLIC zv_test_raster_file Cups::Cups benchmark::benchmark)
target_compile_definitions(zv_bench_raster_doc PRIVATE ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
zv_bench(bench_pagedata SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_pagedata.cc
  LIBS zv_pagedata zv_bench_raster_doc)
# The host grey-to-black path: a grey page through the conversion, the host filter on 8-bit
# pages, and the peak resident size of long grey jobs.
zv_bench(bench_grey SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_grey.cc
  LIBS zv_pagedata zv_bench_raster_doc)
