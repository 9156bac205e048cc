# The packet-module client speaks the pipe frames of the packet module and keeps its option list
# in the fallback.
target_link_libraries(zv_pagedata PUBLIC zv_pkmodule_shared)
