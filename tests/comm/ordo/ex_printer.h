// A simulated printer with an open control record, for the method-based queries and setters:
// the parameter bytes of each ExecuteMethod as the printer decoded them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {

struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;

    explicit Printer(const std::string &state) : engine(make_engine(state)), sim(engine) {
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
        sim.hook().calls.clear();
    }
    ~Printer() { EXPECT_EQ(glue_ordoClose(&control, 0), 0); }
    // The parameter bytes of every ExecuteMethod sent since the fixture opened.
    std::vector<Bytes> sentParams() {
        std::vector<Bytes> out;
        for (const HookCall &call : sim.hook().on("write")) {
            const auto read =
                zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
            EXPECT_TRUE(read.ok()) << read.error;
            if (read.packet.operation == 29) out.push_back(read.packet.find("params")->bytes);
        }
        return out;
    }
    std::size_t requests() { return sim.hook().on("write").size(); }
    // A transport failure of `code` for the next write.
    void failNext(int code) { sim.hook().writes.push_back({code, {}, 0}); }
};

}  // namespace zv::ordo::test
