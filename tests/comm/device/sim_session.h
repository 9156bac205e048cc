// The simulated printer as the administrative plug-in of a real front-end context, for the tests
// that call the protocol client by name in the plug-in the front end loaded.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "comm/common/comm_context.h"
#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_session.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/support/test_util.h"

namespace zv::test {

// One front-end context whose administrative plug-in is the simulated printer over `state`.
class SimSession {
public:
    explicit SimSession(const std::string &state) : dir_("zvsim-session") {
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        folder_.Place(SIM_ADMIN_PATH, "libcomm_usbmuxr.so");
        std::ofstream(dir_.file("state")) << state;
        setenv("ZVSIM_ADMIN_STATE", dir_.file("state").c_str(), 1);
        setenv("ZVSIM_ADMIN_RECORD", dir_.file("record").c_str(), 1);
        context_ = commCreateContext("q", "multi_usb_lumo://SIM/Model?serial=1",
                                     folder_.Path().c_str(), "none", 2, 0);
        if (context_ == nullptr || commAdminInitialize(context_, 0) != 0 ||
            commAdminStart(context_) != 0) {
            ADD_FAILURE() << "the plug-in did not start";
            return;
        }
        control = context_->bidiRec->common->connections[BIDI_CONNECTION_CONTROL];
        library_ =
            dlopen((folder_.Path() + "/Bidi/libcomm_usbmuxr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library_, nullptr) << dlerror();
    }
    ~SimSession() {
        if (library_ != nullptr) dlclose(library_);
        if (context_ != nullptr) {
            commAdminEnd(context_);
            commAdminTerminate(context_);
            commDeleteContext(context_);
        }
        unsetenv("ZVSIM_ADMIN_STATE");
        unsetenv("ZVSIM_ADMIN_RECORD");
    }
    bool ready() const { return control != nullptr && library_ != nullptr; }
    // The device record of the context, for the device layer's connections.
    BidiCommonRec *record() const { return context_->bidiRec->common; }
    // The front-end context, for requests through commAdminCtrl.
    CommContext *context() const { return context_; }

    // The entry of that name, typed as the function `F` names.
    template <auto F>
    auto fn(const char *name) {
        auto f =
            reinterpret_cast<decltype(F)>(library_ != nullptr ? dlsym(library_, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // The packet record's lines so far.
    std::vector<std::string> log() const {
        std::ifstream in(dir_.file("record") + "/packets.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> requests(const std::string &operation) const {
        std::vector<std::string> out;
        for (const std::string &line : log()) {
            if (line.rfind("<- " + operation + " ", 0) == 0) out.push_back(line);
        }
        return out;
    }

    ordoGlueRec *control = nullptr;

private:
    zv::test::TempDriverFolder folder_;
    zv::test::TempDir dir_;
    CommContext *context_ = nullptr;
    void *library_ = nullptr;
};

// A handle that goes away with the scope, also when an assertion ends the test early.
struct Handle {
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    ~Handle() { Mcd_Mem_DisposeHandle(handle); }
};

#define SIM_FN(session, name) (session).fn<&name>(#name)

}  // namespace zv::test
