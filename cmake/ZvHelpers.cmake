# Build helpers shared by every folder.
#
# Deliverables are shared libraries or programs with their exact file names. Each shared library
# exports exactly the names listed in its .exports file (one name per line, '#' comments), through
# a linker version script, so `nm -D --defined-only` shows the API and nothing else of ours.
#
# Every deliverable is also linked into ${ZV_STAGE_DIR}, a tree laid out like the installed system
# (usr/bin, usr/lib/Zorvan/CUPS_QLMR/Libs, ...). End-to-end tests mount that tree over the real
# paths inside a private mount namespace (tests/support/zv-sandbox), so the production paths are
# used unchanged.

set(ZV_DRIVER_ROOT "/usr/lib/Zorvan/CUPS_QLMR")
set(ZV_LIBS_DEST "usr/lib/Zorvan/CUPS_QLMR/Libs")
set(ZV_BIDI_DEST "usr/lib/Zorvan/CUPS_QLMR/Bidi")
set(ZV_BIN_DEST "usr/bin")
set(ZV_FILTER_DEST "usr/lib/cups/filter")
set(ZV_STAGE_DIR "${PROJECT_BINARY_DIR}/stage")

# Links the built file of TARGET into the stage tree under DEST.
function(zv_stage target dest)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ZV_STAGE_DIR}/${dest}"
    COMMAND ${CMAKE_COMMAND} -E create_symlink "$<TARGET_FILE:${target}>"
            "${ZV_STAGE_DIR}/${dest}/$<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()

# zv_shared_library(<libname> EXPORTS <file> DEST <dir> SOURCES ... [LIBS ...])
# <libname> is the file name without ".so" (for example liblumofilterr).
function(zv_shared_library name)
  cmake_parse_arguments(ARG "" "EXPORTS;DEST" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  # Built with the installed search path as it is: a build path that install rewrites would be
  # padded with empty entries, which the loader takes for the current folder.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    INSTALL_RPATH "/${ZV_LIBS_DEST}" BUILD_WITH_INSTALL_RPATH TRUE)
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_EXPORTS)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
    set(src "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPORTS}")
    # Lists the list includes are dependencies too.
    file(STRINGS "${src}" included REGEX "^[ \t]*include[ \t]")
    set(fragments "")
    foreach(line IN LISTS included)
      string(REGEX REPLACE "^[ \t]*include[ \t]+([^ \t#]+).*$" "\\1" fragment "${line}")
      list(APPEND fragments "${CMAKE_CURRENT_SOURCE_DIR}/${fragment}")
    endforeach()
    add_custom_command(OUTPUT ${script}
      COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${script} -P ${PROJECT_SOURCE_DIR}/cmake/MakeVersionScript.cmake
      DEPENDS ${src} ${fragments} ${PROJECT_SOURCE_DIR}/cmake/MakeVersionScript.cmake
      VERBATIM)
    add_custom_target(${name}_exports DEPENDS ${script})
    add_dependencies(${name} ${name}_exports)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
    # clang leaves the sanitizer runtime to the executable, so shared libraries of its sanitized,
    # fuzz and TSan builds have undefined sanitizer symbols by design; the gcc builds check for the
    # rest.
    if(NOT ((ZV_FUZZ OR ZV_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
            AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${name} PRIVATE "-Wl,--no-undefined")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  if(ARG_DEST)
    zv_stage(${name} ${ARG_DEST})
    install(TARGETS ${name} LIBRARY DESTINATION "/${ARG_DEST}")
    # The exports test (tests/exports) checks every installed library.
    set_property(GLOBAL APPEND PROPERTY ZV_SHARED_DELIVERABLES ${name})
  endif()
endfunction()

# zv_program(<name> DEST <dir> SOURCES ... [LIBS ...])
function(zv_program name)
  cmake_parse_arguments(ARG "" "DEST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "/${ZV_LIBS_DEST}"
    BUILD_WITH_INSTALL_RPATH TRUE)
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_DEST)
    zv_stage(${name} ${ARG_DEST})
    install(TARGETS ${name} RUNTIME DESTINATION "/${ARG_DEST}")
  endif()
endfunction()

# zv_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SANDBOX] [WHOLE] [TIMEOUT s])
# SANDBOX runs the binary inside tests/support/zv-sandbox (stage tree over the real paths, root
# only) as one CTest entry; WHOLE also runs it as one entry. Otherwise each GoogleTest case is a
# CTest entry of its own.
function(zv_test name)
  cmake_parse_arguments(ARG "SANDBOX;WHOLE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZV_STAGE_DIR="${ZV_STAGE_DIR}")
  if(TARGET zv_gtest_pch)
    target_precompile_headers(${name} REUSE_FROM zv_gtest_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_SANDBOX)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/zv-sandbox ${ZV_STAGE_DIR} -- $<TARGET_FILE:${name}>)
    # The sandbox tests are the longest: started first, they run beside the rest instead of
    # after it. Each has its own network and /tmp, so they also run beside each other.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "sandbox;${ARG_LABELS}"
      COST 1000)
  elseif(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" COST 100)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  endif()
endfunction()

# zv_fuzz(<name> SOURCES ... [LIBS ...] [CORPUS dir]): a libFuzzer target, built only in the
# clang fuzz build, with a short run registered as a test.
function(zv_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZV_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
  set(seeds "")
  if(ARG_CORPUS)
    set(seeds "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS}")
  endif()
  if(NOT DEFINED ENV{ZV_FUZZ_SECONDS})
    set(seconds 10)
  else()
    set(seconds $ENV{ZV_FUZZ_SECONDS})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "mkdir -p '${corpus}' && exec \"$0\" -max_total_time=${seconds} -rss_limit_mb=2048 -timeout=10 '${corpus}' ${seeds}"
            $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# zv_install_folder(<absolute path> <mode> <owner:group>)
# Makes a folder at install time with its mode, and its owner when installing as root.
function(zv_install_folder path mode owner)
  install(CODE "
    set(zv_folder \"\$ENV{DESTDIR}${path}\")
    file(MAKE_DIRECTORY \"\${zv_folder}\")
    execute_process(COMMAND chmod ${mode} \"\${zv_folder}\" RESULT_VARIABLE zv_failed)
    if(zv_failed)
      message(FATAL_ERROR \"cannot set the mode of \${zv_folder}\")
    endif()
    execute_process(COMMAND id -u OUTPUT_VARIABLE zv_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(zv_uid STREQUAL \"0\")
      execute_process(COMMAND chown ${owner} \"\${zv_folder}\" RESULT_VARIABLE zv_failed)
      if(zv_failed)
        message(FATAL_ERROR \"cannot give \${zv_folder} to ${owner}\")
      endif()
    endif()
  ")
endfunction()
