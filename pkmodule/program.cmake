# The packet module program zvpkmodulelumor: module operations, calibration XML, start-up and
# command loop. It links the information service libdevinfor by that name. Until the service is
# built in this tree, the tests' stand-in library of the same file name (libdevinfor.so, target
# zv_devinfo_double) is linked instead; as soon as a target named libdevinfor exists, it is the
# one linked. The program finds the library only through its installed search path, so tests put
# whichever libdevinfor.so they want under /usr/lib/Zorvan/CUPS_QLMR/Libs inside zv-sandbox.
find_package(Cups REQUIRED)

add_library(zv_pkmodule_program STATIC calib_xml.cc module_ops.cc program.cc)
target_link_libraries(zv_pkmodule_program PUBLIC zv_pkmodule zv_base64 Cups::Cups)

set(ZV_PKMODULE_INFO_LIBRARY "$<IF:$<TARGET_EXISTS:libdevinfor>,libdevinfor,zv_devinfo_double>")
zv_program(zvpkmodulelumor DEST ${ZV_BIN_DEST} SOURCES main.cc
           LIBS zv_pkmodule_program ${ZV_PKMODULE_INFO_LIBRARY})
set_target_properties(zvpkmodulelumor PROPERTIES BUILD_WITH_INSTALL_RPATH TRUE)
