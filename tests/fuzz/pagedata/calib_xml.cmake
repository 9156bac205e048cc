zv_fuzz(fuzz_pagedata_calib_xml SOURCES fuzz_calib_xml.cc LIBS zv_pagedata
  CORPUS corpus/calib_xml)
