#include "comm/transports/lumozrio.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/library.h"
#include "comm/common/transport.h"
#include "comm/common/vlpd_path.h"
#include "comm/ordo/ordo_relay.h"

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

// The connection to a printer through an I/O library's table (the serial library the address
// names, or the backend relay's USB family): every hook call goes on to the library with the
// library's own context.
class IoLibraryTransport final : public zv::comm::Transport {
public:
    IoLibraryTransport(ZrioLibraryTable *table, void *context) : table_(table), context_(context) {}
    ~IoLibraryTransport() override {
        table_->zriolibDestroy(context_);
        zv::comm::z_FreeZRIOLibrary(table_);
    }
    IoLibraryTransport(const IoLibraryTransport &) = delete;
    IoLibraryTransport &operator=(const IoLibraryTransport &) = delete;

    // The library's information block is never supplied.
    int Open(int channel, void **information, int timeout) override {
        return table_->zriolibOpen(context_, channel, nullptr, information, timeout);
    }
    int Read(int channel, void *buffer, int32_t *length, int timeout) override {
        return table_->zriolibRead(context_, channel, buffer, length, timeout);
    }
    int Write(int channel, const void *data, int32_t *length, int timeout) override {
        return table_->zriolibWrite(context_, channel, data, length, timeout);
    }
    int ReadEvent(int channel, void **buffer, int32_t *length, int timeout) override {
        return table_->zriolibEventRead(context_, channel, buffer, length, timeout);
    }
    int Close(int channel) override { return table_->zriolibClose(context_, channel); }

private:
    ZrioLibraryTable *table_;  // every slot bound
    void *context_;            // what the library's zriolibCreate returned
};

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

namespace zv::comm {

std::unique_ptr<Transport> MakeTransport(const char *address) {
    if (address == nullptr) return nullptr;
    char *raw_path = nullptr;
    char *raw_printer = nullptr;
    const int path_result = VlpdUriToFullPathOfIOLib(address, &raw_path);
    const Text path(raw_path);
    const int printer_result = VlpdUriToPrinterAddress(address, &raw_printer);
    const Text printer(raw_printer);
    if (path_result != 0 || printer_result != 0) return nullptr;
    ZrioLibraryTable *table = z_LoadZRIOLibrary(path.get());
    if (table == nullptr) return nullptr;
    void *context = table->zriolibCreate(printer.get());
    if (context == nullptr) {
        z_FreeZRIOLibrary(table);
        return nullptr;
    }
    return std::make_unique<IoLibraryTransport>(table, context);
}

}  // namespace zv::comm
