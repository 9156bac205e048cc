# Registration correction's job and page set-up over arbitrary parameter files and job options.
zv_fuzz(fuzz_pagedata_digreg_setup SOURCES fuzz_digreg_setup.cc LIBS zv_pagedata
        CORPUS corpus/digreg_setup)

# The band path through all five hooks over arbitrary options, page geometry, calls and data.
zv_fuzz(fuzz_pagedata_digreg_band SOURCES fuzz_digreg_band.cc LIBS zv_pagedata
        CORPUS corpus/digreg_band)
