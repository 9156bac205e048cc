# The command stream is checked against the independent stream reader of tools/.
zv_test(pagedata_rql_stream_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rql_stream_test.cc
        LIBS zv_pagedata zv_zvstream_reader)
