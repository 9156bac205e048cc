// The exchange against a transport that gives up at once: the request goes out again only after
// the rest of the attempt's time-out, so it costs no more requests than a transport that waits.
// Real time: each case spends the exchange's whole ten seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/zrio_hook.h"
#include "tests/comm/ordo/hook_double.h"

namespace zv::ordo::test {
namespace {

TEST(OrdoExchangePacing, ATransportThatTimesOutAtOnceGetsAtMostOneRequestPerTimeOut) {
    struct PacingCase {
        const char *what;
        bool write_refuses;  // the write answers the time-out at once (else the read does)
    };
    for (const PacingCase c : {PacingCase{"read times out at once", false},
                               PacingCase{"write times out at once", true}}) {
        SCOPED_TRACE(c.what);
        HookDouble hook;
        g_hook = &hook;
        hook.open_result = 0;
        ordoGlueRec glue{};
        ordoBindParams params{};
        ordoSessionRec *session = bind_session(&hook, glue, params);
        ASSERT_NE(session, nullptr);
        // No simulated printer and no scripted read: every read answers the time-out at once.
        if (c.write_refuses) {
            for (int i = 0; i < 100000; ++i) hook.writes.push_back({ZRIO_TIMED_OUT, {}, 0});
        }
        auto *p = static_cast<uint8_t *>(session->sendBuffer->data);
        ordoMakeHeader(p, kOrdoVersion, kOrdoFlagRequest, 1, 1, 0, 0, 0);
        const auto started = std::chrono::steady_clock::now();
        int32_t received = 0;
        EXPECT_EQ(ordoTransact(session, static_cast<int32_t>(kOrdoHeaderSize), &received),
                  ZRIO_TIMED_OUT);
        const auto span = std::chrono::steady_clock::now() - started;
        const auto requests = hook.on("write").size();
        // The request's time-out is one second (100 centiseconds) and the exchange ten seconds:
        // one request at the start of each second, the boundary counted generously.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
        EXPECT_GE(seconds, 9);
        EXPECT_LE(requests, static_cast<std::size_t>(seconds) + 1) << "over " << seconds << " s";
        EXPECT_GE(requests, 2u) << "the request still goes out again";
        hook.closes.clear();
        EXPECT_EQ(ORDO_Unbind(session), 1);
        std::free(glue.transportInformation);
    }
}

}  // namespace
}  // namespace zv::ordo::test
