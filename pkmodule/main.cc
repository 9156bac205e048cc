#include "base/heap.h"
#include "pkmodule/program.h"

// The packet module program, started by the page data generator once per job.
int main(int argc, char **argv) {
    // Every piece of page data passes through buffers of the same sizes; kept in the heap, they
    // do not make each piece pay its page faults again.
    zv::base::KeepPageBuffersInHeap();
    return zvpkmodule_main(argc, argv);
}
