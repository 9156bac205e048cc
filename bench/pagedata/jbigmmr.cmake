# The page coders on one 600 dpi A4 text page rendered by Ghostscript: our MMR coder beside
# libtiff's G4 coder, the retouch filters and the 180-degree turn, and JBIG pages through the
# encoder program.
add_library(zv_bench_text_page STATIC ${CMAKE_CURRENT_SOURCE_DIR}/text_page.cc)
target_link_libraries(zv_bench_text_page PUBLIC zv_test_gs_render)
zv_bench(bench_mmr SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_mmr.cc
         LIBS zv_pagedata_kernels zv_bench_text_page zv_oracles)
zv_bench(bench_retouch_rotate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_retouch_rotate.cc
         LIBS zv_pagedata_kernels zv_bench_text_page)
zv_bench(bench_jbig SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_jbig.cc
         LIBS zv_pagedata zv_bench_text_page)
add_dependencies(bench_jbig zvjbigqlm)
