#include "comm/transports/lumozrio.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/library.h"
#include "comm/common/vlpd_path.h"
#include "comm/ordo/ordo_relay.h"
#include "comm/ordo/zrio_hook.h"

namespace {

constexpr char kVendorBackend[] = "zorvanuktnet";

// Texts the utility library hands out, freed when they go.
struct FreeText {
    void operator()(char *text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

// The relay's open takes an ignored word where a library takes its information block.
int RelayOpen(void *handle, int channel, void *, void **information, int timeout) {
    return uktsend_zriolibOpen(handle, channel, 0, information, timeout);
}

void RelayDestroy(void *handle) {
    uktsend_zriolibDestroy(handle);
}

bool UnderVendorBackend() {
    const char *uri = std::getenv("DEVICE_URI");
    return uri != nullptr && std::strncmp(uri, kVendorBackend, sizeof(kVendorBackend) - 1) == 0;
}

ZrioPluginHandle *AsHandle(void *handle) {
    return static_cast<ZrioPluginHandle *>(handle);
}

// The table of a usable handle, or null.
const ZrioLibraryTable *TableOf(ZrioPluginHandle *h) {
    return h != nullptr && h->table != nullptr && h->context != nullptr ? h->table : nullptr;
}

}  // namespace

namespace zv::comm {

ZrioLibraryTable *z_LoadZRIOLibrary(const char *path) {
    if (path == nullptr) return nullptr;
    auto *table = static_cast<ZrioLibraryTable *>(std::calloc(1, sizeof(ZrioLibraryTable)));
    if (table == nullptr) return nullptr;
    if (UnderVendorBackend()) {
        table->zriolibCreate = uktsend_zriolibCreate;
        table->zriolibOpen = RelayOpen;
        table->zriolibRead = uktsend_zriolibRead;
        table->zriolibEventRead = uktsend_zriolibEventRead;
        table->zriolibWrite = uktsend_zriolibWrite;
        table->zriolibClose = uktsend_zriolibClose;
        table->zriolibDestroy = RelayDestroy;
        return table;
    }
    base::Library library = base::Library::Open(path, base::Library::Binding::kNow);
    // A library that lacks one name is not used at all.
    if (!library || !library.Bind("zriolibCreate", table->zriolibCreate) ||
        !library.Bind("zriolibDestroy", table->zriolibDestroy) ||
        !library.Bind("zriolibOpen", table->zriolibOpen) ||
        !library.Bind("zriolibClose", table->zriolibClose) ||
        !library.Bind("zriolibRead", table->zriolibRead) ||
        !library.Bind("zriolibEventRead", table->zriolibEventRead) ||
        !library.Bind("zriolibWrite", table->zriolibWrite)) {
        std::free(table);
        return nullptr;
    }
    table->library = library.release();
    return table;
}

void z_FreeZRIOLibrary(ZrioLibraryTable *table) {
    if (table == nullptr) return;
    base::Library::Close(table->library);
    std::free(table);
}

}  // namespace zv::comm

extern "C" {

ZV_EXPORT void *zrioCreate(const char *address) {
    if (address == nullptr) return nullptr;
    char *raw_path = nullptr;
    char *raw_printer = nullptr;
    const int path_result = VlpdUriToFullPathOfIOLib(address, &raw_path);
    const Text path(raw_path);
    const int printer_result = VlpdUriToPrinterAddress(address, &raw_printer);
    const Text printer(raw_printer);
    if (path_result != 0 || printer_result != 0) return nullptr;
    auto *handle = static_cast<ZrioPluginHandle *>(std::calloc(1, sizeof(ZrioPluginHandle)));
    if (handle == nullptr) return nullptr;
    handle->table = zv::comm::z_LoadZRIOLibrary(path.get());
    if (handle->table != nullptr) handle->context = handle->table->zriolibCreate(printer.get());
    if (handle->context == nullptr) {
        zrioDestroy(handle);
        return nullptr;
    }
    return handle;
}

ZV_EXPORT void zrioDestroy(void *handle) {
    ZrioPluginHandle *h = AsHandle(handle);
    if (h == nullptr) return;
    if (h->table != nullptr && h->context != nullptr) h->table->zriolibDestroy(h->context);
    zv::comm::z_FreeZRIOLibrary(h->table);
    std::free(h);
}

ZV_EXPORT int zrioOpen(void *handle, int channel, int, void **information, int timeout) {
    ZrioPluginHandle *h = AsHandle(handle);
    const ZrioLibraryTable *table = TableOf(h);
    if (table == nullptr || table->zriolibOpen == nullptr) return -1;
    return table->zriolibOpen(h->context, channel, nullptr, information, timeout);
}

ZV_EXPORT int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout) {
    ZrioPluginHandle *h = AsHandle(handle);
    const ZrioLibraryTable *table = TableOf(h);
    if (table == nullptr || table->zriolibRead == nullptr || buffer == nullptr || length == nullptr)
        return -1;
    return table->zriolibRead(h->context, channel, buffer, length, timeout);
}

ZV_EXPORT int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length,
                            int timeout) {
    ZrioPluginHandle *h = AsHandle(handle);
    const ZrioLibraryTable *table = TableOf(h);
    if (table == nullptr || table->zriolibEventRead == nullptr || buffer == nullptr ||
        length == nullptr)
        return -1;
    return table->zriolibEventRead(h->context, channel, buffer, length, timeout);
}

ZV_EXPORT int zrioWrite(void *handle, int channel, const void *data, int32_t *length, int timeout) {
    ZrioPluginHandle *h = AsHandle(handle);
    const ZrioLibraryTable *table = TableOf(h);
    if (table == nullptr || table->zriolibWrite == nullptr || data == nullptr || length == nullptr)
        return -1;
    return table->zriolibWrite(h->context, channel, data, length, timeout);
}

ZV_EXPORT int zrioClose(void *handle, int channel) {
    ZrioPluginHandle *h = AsHandle(handle);
    const ZrioLibraryTable *table = TableOf(h);
    if (table == nullptr || table->zriolibClose == nullptr) return -1;
    return table->zriolibClose(h->context, channel);
}

}  // extern "C"
