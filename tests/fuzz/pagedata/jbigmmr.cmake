# The coders need nothing else of the generator: only their own objects are taken from its
# static library.
zv_fuzz(fuzz_pagedata_jbig_reply SOURCES fuzz_jbig_reply.cc LIBS zv_pagedata
  CORPUS corpus/jbig_reply)
zv_fuzz(fuzz_pagedata_mmr_encoder SOURCES fuzz_mmr_encoder.cc LIBS zv_pagedata
  CORPUS corpus/mmr_encoder)
