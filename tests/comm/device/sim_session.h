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

// Where the simulated printer sits: the real plug-in's file name it is placed under in the driver
// folder, and a device URI that makes the front end load that plug-in.
struct SimPlugin {
    const char *file;
    const char *uri;
};
inline constexpr SimPlugin kSimUsb{"libcomm_usbmuxr.so", "multi_usb_lumo://SIM/Model?serial=1"};
inline constexpr SimPlugin kSimWebService{"libcomm_wsvcr.so", "websrv_lumo://192.0.2.7/ws"};

// One front-end context whose administrative plug-in is the simulated printer over `state`.
class SimSession {
public:
    explicit SimSession(const std::string &state, SimPlugin plugin = kSimUsb)
        : dir_("zvsim-session") {
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        folder_.Place(SIM_ADMIN_PATH, plugin.file);
        std::ofstream(dir_.file("state")) << state;
        setenv("ZVSIM_ADMIN_STATE", dir_.file("state").c_str(), 1);
        setenv("ZVSIM_ADMIN_RECORD", dir_.file("record").c_str(), 1);
        context_ = commCreateContext("q", plugin.uri, folder_.Path().c_str(), "none", 2, 0);
        if (context_ == nullptr || commAdminInitialize(context_, 0) != 0 ||
            commAdminStart(context_) != 0) {
            ADD_FAILURE() << "the plug-in did not start";
            return;
        }
        control = context_->bidiRec->common->connections[BIDI_CONNECTION_CONTROL];
        library_ =
            dlopen((folder_.Path() + "/Bidi/" + plugin.file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library_, nullptr) << dlerror();
    }
    ~SimSession() {
        if (context_ != nullptr) {
            if (!ended_) End();
            commAdminTerminate(context_);
            commDeleteContext(context_);
        }
        unsetenv("ZVSIM_ADMIN_STATE");
        unsetenv("ZVSIM_ADMIN_RECORD");
    }
    SimSession(const SimSession &) = delete;
    SimSession &operator=(const SimSession &) = delete;

    // Ends the administrative session (the plug-in closes its connections) and returns
    // commAdminEnd's result; the context and its device record stay until the session goes.
    int32_t End() {
        if (library_ != nullptr) dlclose(library_);
        library_ = nullptr;
        control = nullptr;
        ended_ = true;
        return context_ != nullptr ? commAdminEnd(context_) : -1;
    }
    bool ready() const { return control != nullptr && library_ != nullptr; }
    // The device record of the context, for the device layer's connections.
    BidiCommonRec *record() const { return context_->bidiRec->common; }
    // The front-end context, for requests through commAdminCtrl.
    CommContext *context() const { return context_; }

    // The entry of that name, typed as the function `F` names.
    template <auto F>
    auto fn(const char *name) {
        return named<decltype(F)>(name);
    }
    // The entry of that name as the pointer type `F`, for entries no header declares.
    template <typename F>
    F named(const char *name) {
        auto f = reinterpret_cast<F>(library_ != nullptr ? dlsym(library_, name) : nullptr);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // A file of the simulated printer's record folder ("packets.log", "job-0.bin", ...).
    std::string recordFile(const std::string &name) const {
        return readFile(dir_.file("record") + "/" + name);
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
    bool ended_ = false;
};

// How often `what` occurs in `text`.
inline std::size_t CountOf(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A handle that goes away with the scope, also when an assertion ends the test early.
struct Handle {
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    ~Handle() { Mcd_Mem_DisposeHandle(handle); }
};

#define SIM_FN(session, name) (session).fn<&name>(#name)

}  // namespace zv::test
