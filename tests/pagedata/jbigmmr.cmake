# Tests of the MMR coder, retouch filters, page moves and the JBIG encoder exchange. The coders
# are checked against independent decoders: libtiff's G4 decoder and libjbig's decoder.
zv_test(pagedata_mmr_encoder_test
  SOURCES mmr_encoder_test.cc
  LIBS zv_pagedata zv_oracles zv_test_gs_render)

zv_test(pagedata_jbig_process_test
  SOURCES jbig_process_test.cc
  LIBS zv_pagedata zv_oracles zv_test_gs_render)
add_dependencies(pagedata_jbig_process_test zvjbigqlm)

zv_test(pagedata_jbig_encoder_program_test SANDBOX
  SOURCES jbig_encoder_program_test.cc
  LIBS zv_pagedata zv_oracles zv_test_gs_render)
add_dependencies(pagedata_jbig_encoder_program_test zvjbigqlm)

zv_test(pagedata_page_encoders_test SANDBOX
  SOURCES page_encoders_test.cc
  LIBS zv_pagedata zv_zvstream_reader zv_oracles zv_test_gs_render)
add_dependencies(pagedata_page_encoders_test zvjbigqlm)
