# PackBits encoding of synthetic pages.
zv_bench(bench_packbits SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_packbits.cc
  LIBS zv_pagedata_kernels zv_codec_samples)
