# The packet module program zvpkmodulelumor: module operations, calibration XML, start-up and
# command loop. It links the information service libdevinfor by that name and finds it only
# through its installed search path, so tests put whichever libdevinfor.so they want (the real
# one, or the recording stand-in of tests/pkmodule/devinfo_double) under
# /usr/lib/Zorvan/CUPS_QLMR/Libs inside zv-sandbox.
find_package(Cups REQUIRED)

add_library(zv_pkmodule_program STATIC calib_xml.cc module_ops.cc program.cc)
target_link_libraries(zv_pkmodule_program PUBLIC zv_pkmodule zv_base64 zv_devinfo_job_ppd
  Cups::Cups)

#
# The program loads the information service and libcups at its first call into them
# (service_loader.cc): it still links both, and --as-needed leaves them out of the file's
# start-up list, since the stand-ins there answer every name the program takes from them.
zv_program(zvpkmodulelumor DEST ${ZV_BIN_DEST} SOURCES main.cc service_loader.cc
           LIBS zv_pkmodule_program libdevinfor)
set_target_properties(zvpkmodulelumor PROPERTIES BUILD_WITH_INSTALL_RPATH TRUE)
target_link_options(zvpkmodulelumor PRIVATE LINKER:--as-needed)
