# The band encoder tests also use the synthetic pages of the codec tests.
zv_test(pagedata_packbits_pluv_frame_test
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/packbits_pluv_frame_test.cc
        LIBS zv_pagedata zv_codec_samples)
