// The tray list request through commAdminCtrl of the front end, with the simulated printer as
// the administrative plug-in: the reply read back with xml.etree, and a transport failure on the
// tray read turned into the error reply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "comm/linker/admin_ctrl.h"
#include "tests/comm/device/sim_session.h"
#include "tests/comm/device/xml_readback.h"

namespace {

using zv::test::EtreeLines;
using zv::test::SimSession;

constexpr const char *kTrays =
    "attr 601 111 u16:3 u16:2150 u8:1 u16:2152 u8:1 u16:2425 u8:1\n"
    "attr 601 2150 u8:2 u8:1 u16:106 str8:Tray1 u8:4 u8:1 u8:7 u8:1 u32:250"
    " u8:3 u16:106 str8:Cassette u8:6 u8:1 u8:101 u8:0 u32:500\n"
    "attr 601 2152 u8:0 u8:3 u8:0 u8:9 u8:4 u16:26 u32:2100 u32:2970 u8:0 u8:1 u8:1 u8:0\n"
    "pdl-env TRAY-NAME str8:Plain\npdl-env CASSETTE3-NAME str8:Thick\n"
    "element 601 2425 u8:3 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n";

// The reply of one request: the result and the document read back ("<none>" without one).
std::pair<int32_t, std::string> Request(SimSession &sim, int32_t id) {
    char *text = nullptr;
    int32_t length = 0;
    const int32_t result = commAdminCtrl(sim.context(), id, nullptr, 0, &text, &length);
    if (text == nullptr) return {result, "<none>"};
    const std::string doc(text, std::size_t(length));
    std::free(text);
    return {result, EtreeLines(doc)};
}

TEST(SimAdminPluginLists, TrayListRequestWritesTheSimulatedTrays) {
    SimSession sim(kTrays);
    ASSERT_TRUE(sim.ready());
    const auto [result, lines] = Request(sim, 0x1b052);
    EXPECT_EQ(result, 0);
    // The protocol client's defaults fill what the state leaves out (alias bytes 101, no medium
    // state for the first tray); the front end writes every tray as the client read it.
    EXPECT_EQ(lines,
              "/list#0 dict index=0\n"
              "/list#0/name string \"Tray1\"\n"
              "/list#0/number long 1\n"
              "/list#0/type long 4\n"
              "/list#0/orientation long 1\n"
              "/list#0/alias array\n"
              "/list#0/alias[0] long 7\n"
              "/list#0/alias[1] long 101\n"
              "/list#0/alias[2] long 101\n"
              "/list#0/alias[3] long 101\n"
              "/list#0/alias[4] long 101\n"
              "/list#0/alias[5] long 101\n"
              "/list#0/alias[6] long 101\n"
              "/list#0/alias[7] long 101\n"
              "/list#0/alias[8] long 101\n"
              "/list#0/alias[9] long 101\n"
              "/list#0/capacity long 250\n"
              "/list#0/medium_type long 1\n"
              "/list#0/medium_color long 255\n"
              "/list#0/medium_orientation long 0\n"
              "/list#0/medium_size long 0\n"
              "/list#0/medium_size_width long 0\n"
              "/list#0/medium_size_height long 0\n"
              "/list#0/medium_linger long 0\n"
              "/list#0/medium_name string \"Plain\"\n"
              "/list#0/medium_lib_id long 0\n"
              "/list#0/medium_lib_name string \"\"\n"
              "/list#1 dict index=1\n"
              "/list#1/name string \"Cassette\"\n"
              "/list#1/number long 3\n"
              "/list#1/type long 6\n"
              "/list#1/orientation long 0\n"
              "/list#1/alias array\n"
              "/list#1/alias[0] long 101\n"
              "/list#1/alias[1] long 101\n"
              "/list#1/alias[2] long 101\n"
              "/list#1/alias[3] long 101\n"
              "/list#1/alias[4] long 101\n"
              "/list#1/alias[5] long 101\n"
              "/list#1/alias[6] long 101\n"
              "/list#1/alias[7] long 101\n"
              "/list#1/alias[8] long 101\n"
              "/list#1/alias[9] long 101\n"
              "/list#1/capacity long 500\n"
              "/list#1/medium_type long 9\n"
              "/list#1/medium_color long 4\n"
              "/list#1/medium_orientation long 1\n"
              "/list#1/medium_size long 26\n"
              "/list#1/medium_size_width long 2100\n"
              "/list#1/medium_size_height long 2970\n"
              "/list#1/medium_linger long 1\n"
              "/list#1/medium_name string \"Thick\"\n"
              "/list#1/medium_lib_id long 55\n"
              "/list#1/medium_lib_name string \"Best\"\n");
}

TEST(SimAdminPluginLists, TransportFailureOnTheTrayReadGivesTheErrorReply) {
    // The number of the request that reads the trays (attribute 2150), from a clean run.
    size_t trayRead = 0;
    {
        SimSession sim(kTrays);
        ASSERT_TRUE(sim.ready());
        ASSERT_EQ(Request(sim, 0x1b052).first, 0);
        size_t n = 0;
        for (const std::string &line : sim.log()) {
            if (line.rfind("<- ", 0) != 0) continue;
            ++n;
            if (line.find("2150") != std::string::npos) {
                trayRead = n;
                break;
            }
        }
        ASSERT_NE(trayRead, 0u);
    }
    SimSession sim(std::string(kTrays) + "fault transport-failure " + std::to_string(trayRead) +
                   " 4107\n");
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(Request(sim, 0x1b052), std::make_pair(0, std::string("/result_error long 4107\n")));
}

}  // namespace
