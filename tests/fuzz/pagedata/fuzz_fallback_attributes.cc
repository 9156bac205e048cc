// Attribute texts through the client's fallback: parsed into its option list, then turned into
// page information.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pagedata/pk_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    auto *client = new ZvpkClient;
    zvpkSetJobAttr(client, text.c_str());
    PageInfoRecord info{};
    zvpkGetPageInfo(client, &info);
    zvpkDestroy(client);
    return 0;
}
