// A front-end context whose administrative plug-in is an in-memory entry table that a test fills:
// for reply shapes that the delivered plug-ins never produce. The context has a real device
// record (the wrapper library of a temporary driver folder writes and reads the XML), and its
// flags carry the address of the InMemoryAdmin, so captureless entries find their test's state
// with InMemoryAdmin::Of.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "comm/common/comm_context.h"
#include "comm/linker/admin_ctrl.h"
#include "comm/linker/comm_api.h"
#include "tests/comm/common/temp_driver_folder.h"

namespace zv::test {

class InMemoryAdmin {
public:
    explicit InMemoryAdmin(const char *deviceUri = "multi_usb_lumo://V/M?serial=1") {
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        context_ = commCreateContext("q", deviceUri, folder_.Path().c_str(), "none",
                                     COMM_MODE_DIRECT, reinterpret_cast<uintptr_t>(this));
        if (context_ == nullptr || commBidiNew(context_) != 0) {
            ADD_FAILURE() << "no context with a device record";
            return;
        }
        context_->adminTable = &table;
        context_->adminType = ADMIN_PLUGIN_USBMUX;
    }
    virtual ~InMemoryAdmin() {
        if (context_ == nullptr) return;
        // The table is not the front end's to free.
        context_->adminTable = nullptr;
        commDeleteContext(context_);
    }
    InMemoryAdmin(const InMemoryAdmin &) = delete;
    InMemoryAdmin &operator=(const InMemoryAdmin &) = delete;

    CommContext *context() const { return context_; }
    BidiCommonRec *record() const { return context_->bidiRec->common; }

    // The test object behind a context an entry was called with.
    template <typename T = InMemoryAdmin>
    static T &Of(CommContext *context) {
        return *static_cast<T *>(reinterpret_cast<InMemoryAdmin *>(context->flags));
    }

    // One request through commAdminCtrl; the reply text (empty for none) and the result.
    struct Reply {
        int32_t result = 0;
        bool written = false;
        std::string text;
    };
    Reply Request(int32_t requestId, const std::string &requestXml) {
        Reply reply;
        char *text = nullptr;
        int32_t length = 0;
        reply.result =
            commAdminCtrl(context_, requestId, requestXml.empty() ? nullptr : requestXml.c_str(),
                          static_cast<int32_t>(requestXml.size()), &text, &length);
        if (text != nullptr) {
            reply.written = true;
            reply.text.assign(text, static_cast<size_t>(length));
            std::free(text);
        }
        return reply;
    }

    // Entries left null answer -1 through the slot wrappers.
    AdminFunctionTable table{};

private:
    TempDriverFolder folder_;
    CommContext *context_ = nullptr;
};

}  // namespace zv::test
