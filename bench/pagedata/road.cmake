# The whole page road: CUPS raster of a 10-page text document through a job to the bare stream.
find_package(Cups REQUIRED)
zv_bench(bench_pagedata SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_pagedata.cc LIBS zv_pagedata Cups::Cups)
