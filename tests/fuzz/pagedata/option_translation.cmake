zv_fuzz(fuzz_pagedata_option_translation SOURCES fuzz_option_translation.cc LIBS zv_pagedata zv_codec
        CORPUS corpus/option_translation)
