// Feeds arbitrary text as a device URI, as a VLPD URI and as a daemon configuration text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/common/vlpd_path.h"
#include "comm/linker/vlpd_uri.h"

namespace {

// Runs every VLPD URI reader over a text and frees what they hand out.
void ReadVlpdUri(const std::string &uri) {
    using Reader = int (*)(const char *, char **);
    for (Reader read : {VlpdUriToEndpointFamily, VlpdUriToPrinterAddress,
                        VlpdUriToFullPathOfDriverFolder, VlpdUriToFullPathOfIOLib}) {
        char *out = nullptr;
        if (read(uri.c_str(), &out) == 0) std::free(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string text(reinterpret_cast<const char *>(bytes), size);

    for (const char *folder : {ZV_DRIVER_FOLDER, "/opt/drv"}) {
        if (auto built = zv::comm::VlpdUriFor(folder, text.c_str())) ReadVlpdUri(*built);
    }
    ReadVlpdUri(text);

    VlpdConf conf{text.data(), text.size()};
    int count = 0;
    if (VlpdQueueList *list = VlpdQueueList_Initialize(&conf, &count)) {
        for (int i = 0; i < count && i < 16; ++i) {
            char *address = nullptr;
            char *family = nullptr;
            FolderPathForConf_GetAddressAndProtocol(&conf, CupsQueueList_GetQueueName(list, i),
                                                    &address, &family);
            std::free(address);
            std::free(family);
        }
        VlpdQueueList_Terminate(list);
    }
    zv::comm::QueueOfVlpdUri(text, "net:");
    return 0;
}
