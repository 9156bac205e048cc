# The packet-module process control is tested against a scripted stand-in for the program, which
# the test puts over /usr/bin/zvpkmodulelumor inside the private mount namespace of zv-sandbox
# (never on the real system).
add_executable(zv_fake_pkmodule fake_pkmodule.cc)
zv_test(pagedata_pk_process_test SOURCES pk_process_test.cc LIBS zv_pagedata SANDBOX)
target_compile_definitions(pagedata_pk_process_test PRIVATE
  ZV_FAKE_PKMODULE="$<TARGET_FILE:zv_fake_pkmodule>")
add_dependencies(pagedata_pk_process_test zv_fake_pkmodule)
