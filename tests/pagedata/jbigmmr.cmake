# Tests of the MMR coder, retouch filters, page moves and the JBIG encoder exchange. The coders
# are checked against independent decoders: libtiff's G4 decoder and libjbig's decoder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZV_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)

zv_test(pagedata_mmr_encoder_test
  SOURCES mmr_encoder_test.cc ${PROJECT_SOURCE_DIR}/tests/support/tiff_g4.cc
          ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc
  LIBS zv_pagedata PkgConfig::ZV_LIBTIFF)

find_library(ZV_JBIG_TEST_LIBRARY NAMES jbig REQUIRED)
zv_test(pagedata_jbig_process_test
  SOURCES jbig_process_test.cc ${PROJECT_SOURCE_DIR}/tests/support/jbig_decode.cc
          ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc
  LIBS zv_pagedata ${ZV_JBIG_TEST_LIBRARY})
add_dependencies(pagedata_jbig_process_test zvjbigqlm)

zv_test(pagedata_jbig_encoder_program_test SANDBOX
  SOURCES jbig_encoder_program_test.cc ${PROJECT_SOURCE_DIR}/tests/support/jbig_decode.cc
          ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc
  LIBS zv_pagedata ${ZV_JBIG_TEST_LIBRARY})
add_dependencies(pagedata_jbig_encoder_program_test zvjbigqlm)

zv_test(pagedata_page_encoders_test SANDBOX
  SOURCES page_encoders_test.cc ${PROJECT_SOURCE_DIR}/tests/support/jbig_decode.cc
          ${PROJECT_SOURCE_DIR}/tests/support/tiff_g4.cc
          ${PROJECT_SOURCE_DIR}/tests/support/gs_render.cc
  LIBS zv_pagedata zv_zvstream_reader PkgConfig::ZV_LIBTIFF ${ZV_JBIG_TEST_LIBRARY})
add_dependencies(pagedata_page_encoders_test zvjbigqlm)
