# PackBits encoding of synthetic pages.
zv_bench(bench_packbits SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_packbits.cc
  ${PROJECT_SOURCE_DIR}/tests/codec/sample_pages.cc LIBS zv_pagedata_kernels)
