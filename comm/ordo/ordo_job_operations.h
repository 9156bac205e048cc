// Operation codes of the job stream's packets (the header's operation field). The packet module
// program writes the job stream and the protocol client's job-stream writers write the same
// packets, so both take the codes from here.
#pragma once

#include <cstdint>

enum OrdoJobOperation : uint16_t {
    kOpJobStart = 17,
    kOpSetJob = 18,
    kOpJobEnd = 19,
    kOpBinderStart = 20,
    kOpSetBinder = 21,
    kOpBinderEnd = 22,
    kOpDocumentStart = 23,
    kOpSetDocument = 24,
    kOpDocumentEnd = 25,
    kOpSend = 26,
    kOpExecuteMethod = 29,
    kOpJobStart2 = 107,
};
