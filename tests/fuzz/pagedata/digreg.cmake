# Registration correction's job and page set-up over arbitrary parameter files and job options.
zv_fuzz(fuzz_pagedata_digreg_setup SOURCES fuzz_digreg_setup.cc LIBS zv_pagedata
        CORPUS corpus/digreg_setup)
