# Registration correction's band path: a colour page through its hooks and the kernels alone.
zv_bench(bench_digreg SOURCES bench_digreg.cc LIBS zv_pagedata)
