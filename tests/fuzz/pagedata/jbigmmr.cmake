# The MMR coder and the retouch filters need only the kernels; the reply reader is the JBIG
# process's.
zv_fuzz(fuzz_pagedata_jbig_reply SOURCES fuzz_jbig_reply.cc LIBS zv_pagedata
  CORPUS corpus/jbig_reply)
zv_fuzz(fuzz_pagedata_mmr_encoder SOURCES fuzz_mmr_encoder.cc LIBS zv_pagedata_kernels
  CORPUS corpus/mmr_encoder)
