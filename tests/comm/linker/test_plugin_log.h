// What the test administrative plug-in notes about its calls (handed over as the context's flags).
#ifndef ZV_TESTS_COMM_LINKER_TEST_PLUGIN_LOG_H
#define ZV_TESTS_COMM_LINKER_TEST_PLUGIN_LOG_H

struct TestPluginLog {
    int calls;
    int starts;
    int ends;
    char lastEntry[64];
};

#endif
