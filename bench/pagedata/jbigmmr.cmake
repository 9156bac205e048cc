# The page coders on one 600 dpi A4 text page rendered by Ghostscript: our MMR coder beside
# libtiff's G4 coder, the retouch filters and the 180-degree turn, and JBIG pages through the
# encoder program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZV_BENCH_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
# The rendered text page all three share, built once.
add_library(zv_bench_text_page STATIC ${CMAKE_CURRENT_SOURCE_DIR}/text_page.cc
            ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc)
zv_bench(bench_mmr SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_mmr.cc
         ${PROJECT_SOURCE_DIR}/tests/support/tiff_g4.cc
         LIBS zv_bench_text_page zv_pagedata_kernels PkgConfig::ZV_BENCH_LIBTIFF)
zv_bench(bench_retouch_rotate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_retouch_rotate.cc
         LIBS zv_bench_text_page zv_pagedata_kernels)
zv_bench(bench_jbig SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_jbig.cc
         LIBS zv_bench_text_page zv_pagedata)
add_dependencies(bench_jbig zvjbigqlm)
