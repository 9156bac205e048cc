# Built from the coders' own sources: they need nothing else of the generator.
zv_fuzz(fuzz_pagedata_jbig_reply
  SOURCES fuzz_jbig_reply.cc ${PROJECT_SOURCE_DIR}/pagedata/jbig_process.cc
  CORPUS corpus/jbig_reply)
zv_fuzz(fuzz_pagedata_mmr_encoder
  SOURCES fuzz_mmr_encoder.cc ${PROJECT_SOURCE_DIR}/pagedata/mmr_encoder.cc
          ${PROJECT_SOURCE_DIR}/pagedata/retouch.cc
  CORPUS corpus/mmr_encoder)
