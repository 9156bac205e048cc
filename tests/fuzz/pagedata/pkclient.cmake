zv_fuzz(fuzz_pagedata_fallback_attributes SOURCES fuzz_fallback_attributes.cc LIBS zv_pagedata
        CORPUS corpus/fallback_attributes)
