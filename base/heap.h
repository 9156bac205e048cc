// Heap settings of the processes that render pages.
#ifndef ZV_BASE_HEAP_H
#define ZV_BASE_HEAP_H

namespace zv::base {

// Keeps freed page-sized blocks in the heap instead of returning them to the system. A page's
// band and output buffers and the colour data images are freed and allocated again for every
// page; served by mmap, or trimmed off the heap's top when freed, they make each page pay its
// page faults again, which costs more than the work on them. Blocks up to 4 MB come from the
// heap and up to 64 MB of free memory stays there, so a process keeps at most one page's
// buffers beyond what it uses. Call once at start, before the first page.
void KeepPageBuffersInHeap();

}  // namespace zv::base

#endif
