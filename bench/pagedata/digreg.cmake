# Registration correction's band path: a colour page through its hooks and the kernels alone.
zv_bench(bench_digreg SOURCES bench_digreg.cc LIBS zv_pagedata)
# The five-hook job reads the sample parameter file from the source tree.
target_compile_definitions(bench_digreg PRIVATE ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
