zv_fuzz(fuzz_pagedata_packbits SOURCES fuzz_packbits.cc LIBS zv_pagedata_kernels
  CORPUS corpus/packbits)
