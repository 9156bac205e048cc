// The web-service plug-in as installed, run in the sandbox (the stage tree over the driver
// folder) and in a network of its own where the simulated printer serves port 80 of 127.0.0.2:
// adminStart opens the control connection over HTTP and an exchange on it returns the reply.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/library.h"
#include "comm/common/comm_context.h"
#include "tests/comm/transports/sim_wires.h"
#include "tests/support/child_scenario.h"

namespace {

constexpr char kPlugin[] = "/usr/lib/Zorvan/CUPS_QLMR/Bidi/libcomm_wsvcr.so";

TEST(WebServicePlugin, AdminStartFromTheDriverFolderOpensTheControlConnection) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("USEZORVANUKTBACKEND");
        std::string why;
        ASSERT_TRUE(zv::test::EnterPrivateNetwork(&why)) << why;
        zv::test::SimOnWire sim(zv::test::SimOnWire::Wire::kHttp,
                                "echo-version 16\necho-answer text:yes u8:0\n");
        ASSERT_EQ(sim.announced(), "listening http:80");
        zv::base::Library plugin = zv::base::Library::Open(kPlugin);
        ASSERT_TRUE(plugin) << zv::base::Library::LastError();
        int32_t (*start)(CommContext *, int) = nullptr;
        int32_t (*end)(CommContext *, int) = nullptr;
        int32_t (*echo)(ordoGlueRec *, uint8_t *, uint32_t *, uint8_t *) = nullptr;
        ASSERT_TRUE(plugin.Bind("adminStart", start));
        ASSERT_TRUE(plugin.Bind("adminEnd", end));
        ASSERT_TRUE(plugin.Bind("glue_ordoEcho", echo));

        std::string device = "websrv_lumo://127.0.0.2/ipp/print";
        std::string vlpd = "net:127.0.0.2/PDLType=qlm";
        BidiCommonRec common{};
        common.vlpdUri = vlpd.data();
        CommBidiRec link{&common};
        CommContext context{};
        context.deviceUri = device.data();
        context.vlpdUri = vlpd.data();
        context.bidiRec = &link;
        ASSERT_EQ(start(&context, 0), 0);
        ASSERT_NE(common.connections[0], nullptr);
        uint8_t single = 0;
        EXPECT_EQ(echo(common.connections[0], nullptr, nullptr, &single), 0);
        EXPECT_EQ(single, 16);
        EXPECT_EQ(end(&context, 0), 0);
        EXPECT_EQ(common.transport, nullptr);
        std::free(common.connectionUri);
        const std::string log = sim.finish();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

}  // namespace
