#include "pkmodule/program.h"

// The packet module program, started by the page data generator once per job.
int main(int argc, char **argv) {
    return zvpkmodule_main(argc, argv);
}
