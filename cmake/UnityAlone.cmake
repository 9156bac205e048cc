# Unity builds (the test builds of the Makefile) compile a folder's sources in batches. A file whose
# file-local names are also defined by a neighbour compiles on its own instead: listed here, from
# the top of the tree, and marked in every folder.
set(ZV_UNITY_ALONE
  colour/CMLIB32/ctconv_rf.cc
  colour/CMLIB32/ht_module.cc
  colour/CMLIB32/ht_tbic.cc
  colour/QEMVX/cms_obj.cc
  colour/QEMVX/cms_truth.cc
  colour/ZvXPKE/ke_object.cc
  colourdata/cms_getters.cc
  colourdata/ct_cbc.cc
  colourdata/ct_params_l10.cc
  comm/device/status_fillers.cc
  comm/ordo/ordo_capability.cc
  comm/ordo/ordo_ex.cc
  comm/ordo/ordo_fax_account.cc
  comm/ordo/ordo_inkjet.cc
  comm/ordo/ordo_job_buffers.cc
  comm/ordo/ordo_logs.cc
  comm/ordo/ordo_media.cc
  comm/ordo/ordo_notify.cc
  comm/ordo/ordo_resource.cc
  comm/ordo/ordo_setters.cc
  digest/tray_updaters.cc
  frontend/debug_dump.cc
  pagedata/encoder_hooks.cc
  pkmodule/document.cc
  pkmodule/job_params.cc
  pkmodule/value_tables.cc
  tests/colour/CMLIB32/ctconv_colour_test.cc
  tests/colour/ZvXPKE/ke_loaders_test.cc
  tests/colourdata/cms_getters_test.cc
  tests/colourdata/ct_params_test.cc
  tests/colourdata/ht_params_test.cc
  tools/zvjob-dump/control_packet_reader.cc
  tools/zvsimprinter/extended.cc
)

# Every folder of the build, depth first.
function(zv_build_folders out dir)
  set(folders ${dir})
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    zv_build_folders(below ${sub})
    list(APPEND folders ${below})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Targets compiled file by file: static libraries some of whose files call what only the programs
# that link them supply (the transport hook, the information service), since a program takes an
# archive member whole and a batch holding such a file beside one it needs would ask for those
# names everywhere; the road tests, one file per road, each naming its own queue; and the colour
# data fuzz target, whose files see both sides' declarations of one record.
set(ZV_UNITY_OFF_TARGETS zv_ordo zv_comm_device zv_comm_device_plugin zv_pkmodule zv_pkmodule_program
  roads_two_way_test fuzz_colourdata)

if(CMAKE_UNITY_BUILD)
  foreach(target IN LISTS ZV_UNITY_OFF_TARGETS)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
  list(TRANSFORM ZV_UNITY_ALONE PREPEND "${PROJECT_SOURCE_DIR}/")
  zv_build_folders(zv_folders ${PROJECT_SOURCE_DIR})
  set_source_files_properties(${ZV_UNITY_ALONE} DIRECTORY ${zv_folders}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
