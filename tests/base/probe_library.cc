// A library nothing links, so a test can watch it being loaded and unloaded.
extern "C" __attribute__((visibility("default"))) int zv_probe_answer() {
    return 42;
}
