// The serial I/O loader plug-in as installed, run in the sandbox (the stage tree over the driver
// folder): the hook over the CDC-ACM library against the simulated printer's serial wire, the
// refusal of a library that lacks a name, and the backend relay route.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/library.h"
#include "comm/common/comm_context.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/transports/cdc_address.h"
#include "tests/comm/transports/cdc/cdc_tree.h"
#include "tests/comm/transports/sim_wires.h"
#include "tests/support/child_scenario.h"

namespace {

using zv::test::SimOnWire;
using Bytes = std::vector<uint8_t>;

constexpr char kPlugin[] = "/usr/lib/Zorvan/CUPS_QLMR/Bidi/libcomm_lumozrior.so";
constexpr char kCdcLibrary[] = "/usr/lib/Zorvan/CUPS_QLMR/Bidi/libzrio_usb_cdcr.so";
constexpr char kAddress[] = "lumo_usb_cdc://A1234/PDLType=qlm";
// The simulated printer's answers; the version 16 here is the value the Echo checks below expect.
constexpr char kState[] = "echo-version 16\necho-answer text:yes u8:0\n";

// The plug-in's hook, bound from the installed file.
struct Hook {
    // Declared first, so the library is opened before any name is bound; it stays loaded as long
    // as the Hook exists, and the pointers are usable only that long.
    zv::base::Library library = zv::base::Library::Open(kPlugin);
    void *(*create)(const char *) = nullptr;
    int (*open)(void *, int, int, void **, int) = nullptr;
    int (*write)(void *, int, const void *, int32_t *, int) = nullptr;
    int (*read)(void *, int, void *, int32_t *, int) = nullptr;
    int (*close)(void *, int) = nullptr;
    void (*destroy)(void *) = nullptr;

    // Stops at the first name that cannot be bound, so no pointer may be called unless this
    // returned true.
    bool bound() {
        return library.Bind("zrioCreate", create) && library.Bind("zrioOpen", open) &&
               library.Bind("zrioWrite", write) && library.Bind("zrioRead", read) &&
               library.Bind("zrioClose", close) && library.Bind("zrioDestroy", destroy);
    }

    // An Echo on the control channel: the request whole, then the header and the body; the
    // echo's one byte, or -1.
    int Echo(void *h, uint16_t expected) {
        const Bytes request = zv::test::OrdoRequest(1, expected);
        // The length goes in as the number of bytes offered and comes back as the number written,
        // here the whole 20-byte request.
        int32_t length = static_cast<int32_t>(request.size());
        EXPECT_EQ(write(h, 1, request.data(), &length, 100), 0);
        EXPECT_EQ(length, 20);
        Bytes reply(64);
        int32_t got = 0;
        // A read may deliver only part of the header, so each pass asks for what is still missing:
        // after 12 bytes, for instance, the next one asks for 8.
        while (got < 20) {
            int32_t want = 20 - got;
            if (read(h, 1, reply.data() + got, &want, 100) != 0) return -1;
            got += want;
        }
        uint16_t number = 0, body = 0;
        // The body size is taken from the header, and an Echo answer must announce exactly one
        // byte; anything else would leave the fixed read below out of step with the wire.
        if (!ordoCheckPacketHeader(reply.data(), 20, &expected, &number, &body) || body != 1)
            return -1;
        int32_t want = body;
        if (read(h, 1, reply.data() + 20, &want, 100) != 0 || want != 1) return -1;
        const uint8_t *data = nullptr;
        uint16_t data_length = 0;
        // Checks the reply as a whole: 20 header bytes plus the one body byte.
        EXPECT_EQ(ordoCheckReply(reply.data(), 21, expected, &data, &data_length, nullptr), 1);
        return reply[20];
    }
};

// Runs in a child process because the environment, the mounts and the loaded libraries it changes
// belong to the whole process.
TEST(SerialLoaderPlugin, ExchangeOverTheSerialWire) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("DEVICE_URI");
        // The simulator has to exist before the device tree is entered, since the tree's ttyACM0
        // is linked to the slave path it provides.
        SimOnWire sim(SimOnWire::Wire::kPty, kState);
        ASSERT_FALSE(sim.slave().empty());
        std::string why;
        ASSERT_TRUE(zv::test::EnterCdcDeviceTree(
            {{0, zv::cdc::VendorIdText(), "A1234", sim.slave()}}, &why))
            << why;
        Hook hook;
        ASSERT_TRUE(hook.bound()) << zv::base::Library::LastError();
        void *h = hook.create(kAddress);
        ASSERT_NE(h, nullptr);
        // Creating the handle is what loads the CDC library, before any channel is opened.
        EXPECT_TRUE(zv::base::Library::IsLoaded(kCdcLibrary));
        void *information = nullptr;
        ASSERT_EQ(hook.open(h, 1, 0, &information, 1000), 0);
        ASSERT_NE(information, nullptr);
        // Open hands back the serial taken from the address, without the scheme or the PDLType
        // part, in memory the caller must free.
        EXPECT_STREQ(static_cast<char *>(information), "A1234");
        std::free(information);
        EXPECT_EQ(hook.Echo(h, 1), 16);
        int32_t length = 4;
        char buffer[4];
        // A missing length and a missing handle are both refused with -1, while the channel itself
        // stays usable and closes normally.
        EXPECT_EQ(hook.read(h, 1, buffer, nullptr, 100), -1);
        EXPECT_EQ(hook.read(nullptr, 1, buffer, &length, 100), -1);
        EXPECT_EQ(hook.close(h, 1), 0);
        hook.destroy(h);
        // The log is complete only after the simulator has finished, so the handle is closed and
        // destroyed before it is read.
        const std::string log = sim.finish();
        EXPECT_NE(log.find("<-"), std::string::npos) << log;
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

TEST(SerialLoaderPlugin, AdminStartOpensTheControlConnectionOverTheSerialWire) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("DEVICE_URI");
        SimOnWire sim(SimOnWire::Wire::kPty, kState);
        std::string why;
        ASSERT_TRUE(zv::test::EnterCdcDeviceTree(
            {{0, zv::cdc::VendorIdText(), "A1234", sim.slave()}}, &why))
            << why;
        Hook hook;
        ASSERT_TRUE(hook.bound());
        int32_t (*start)(CommContext *, int) = nullptr;
        int32_t (*end)(CommContext *, int) = nullptr;
        int32_t (*echo)(ordoGlueRec *, uint8_t *, uint32_t *, uint8_t *) = nullptr;
        // These entry points come from the same loaded plug-in as the hook, so they share its
        // state.
        ASSERT_TRUE(hook.library.Bind("adminStart", start));
        ASSERT_TRUE(hook.library.Bind("adminEnd", end));
        ASSERT_TRUE(hook.library.Bind("glue_ordoEcho", echo));
        // A string object is used because vlpdUri takes a mutable pointer; it must outlive every
        // use of the context.
        std::string vlpd = kAddress;
        BidiCommonRec common{};
        common.vlpdUri = vlpd.data();
        // The plug-in reaches the shared record in two steps, from context to link to common, and
        // the connection state is kept in common.
        CommBidiRec link{&common};
        CommContext context{};
        context.bidiRec = &link;
        EXPECT_EQ(start(nullptr, 0), -1);

        ASSERT_EQ(start(&context, 0), 0);
        // Bit 0 stands for connection 0, the one just started, and the matching slot in
        // connections is filled.
        EXPECT_EQ(common.openBits, 1u);
        ASSERT_NE(common.connections[0], nullptr);
        EXPECT_NE(common.transport, nullptr);
        // One exchange on the open connection.
        uint8_t single = 0;
        EXPECT_EQ(echo(common.connections[0], nullptr, nullptr, &single), 0);
        EXPECT_EQ(single, 16);
        EXPECT_EQ(end(&context, 0), 0);
        EXPECT_EQ(common.openBits, 0u);
        EXPECT_EQ(common.transport, nullptr) << "the transport goes with the last connection";
        // Ending the connection leaves this string allocated, so the test releases it.
        std::free(common.connectionUri);
        EXPECT_EQ(end(nullptr, 0), -1);
        const std::string log = sim.finish();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

TEST(SerialLoaderPlugin, LibraryLackingOneNameIsRefused) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("DEVICE_URI");
        // Only this namespace sees the stand-in over the installed library.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
        // Keeps the bind mount below from spreading to the parent namespace, where it would
        // replace the library for other processes.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(::mount(ZV_MISSING_NAME_LIBRARY, kCdcLibrary, nullptr, MS_BIND, nullptr), 0);
        Hook hook;
        // The plug-in itself still loads and binds, because the serial library is looked up only
        // on create; the refusal therefore shows there as a null handle.
        ASSERT_TRUE(hook.bound());
        EXPECT_EQ(hook.create(kAddress), nullptr);
        EXPECT_FALSE(zv::base::Library::IsLoaded(kCdcLibrary)) << "unloaded again";
        // Nor is a library taken from a folder outside the installed driver folder.
        EXPECT_EQ(hook.create("lumo_usb_cdc://A1234/PDLType=drv/tmp"), nullptr);
    }));
}

TEST(SerialLoaderPlugin, VendorBackendTakesTheRelayCaseSensitively) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::setenv("DEVICE_URI", "Zorvanuktnet://printer", 1);
        // The upper-case Z does not match the backend's name, so create falls back to the serial
        // library.
        Hook hook;
        ASSERT_TRUE(hook.bound());
        void *h = hook.create(kAddress);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(zv::base::Library::IsLoaded(kCdcLibrary));
        hook.destroy(h);
    }));
    // A second child process is needed: a library loaded by the first case would otherwise spoil
    // the IsLoaded check.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::setenv("DEVICE_URI", "zorvanuktnet://printer", 1);
        // No device tree is entered here, since the traffic goes to the relay and no terminal is
        // searched for.
        SimOnWire sim(SimOnWire::Wire::kRelay, kState);
        Hook hook;
        ASSERT_TRUE(hook.bound());
        void *h = hook.create(kAddress);
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(zv::base::Library::IsLoaded(kCdcLibrary));
        void *information = nullptr;
        EXPECT_EQ(hook.open(h, 1, 0, &information, 100), 0);
        std::free(information);
        EXPECT_EQ(hook.Echo(h, 1), 16);
        char buffer[4];
        EXPECT_EQ(hook.read(h, 1, buffer, nullptr, 100), -1);
        EXPECT_EQ(hook.close(h, 1), 0);
        hook.destroy(h);
        const std::string log = sim.finish();
        // A full create, open, exchange, close and destroy must have produced each of these six
        // message types at least once.
        for (const char *type : {"type=0x10001", "type=0x10002", "type=0x10003", "type=0x10004",
                                 "type=0x10005", "type=0x10006"}) {
            EXPECT_NE(log.find(type), std::string::npos) << type << "\n" << log;
        }
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        // The read with no length went nowhere: one read for the header, one for the body.
        std::size_t reads = 0;
        // Searching from one past the last hit counts every occurrence and guarantees that the
        // loop moves on.
        for (std::size_t at = log.find("type=0x10004"); at != std::string::npos;
             at = log.find("type=0x10004", at + 1))
            ++reads;
        EXPECT_EQ(reads, 2u) << log;
    }));
}

}  // namespace
