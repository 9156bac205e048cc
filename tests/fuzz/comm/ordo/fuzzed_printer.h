// A printer that answers every request with a packet made from the fuzzer's input, for the
// client-API fuzz targets: replies mostly carry the number of the request just written, so that
// their bodies reach the readers, and the clock moves on with every look so that no run waits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "comm/ordo/ordo_session.h"

namespace zv::ordo::fuzz {
// Serves replies from `input` (until the run ends) and puts the moving clock in place.
void begin_run(FuzzedDataProvider &input);
// Restores the real clock.
void end_run();
// Binds `glue`'s session as a control connection to the fuzzed printer, without the open's own
// requests, so that every reply goes to the calls the target makes; false when the bind fails.
bool bind_control(ordoGlueRec &glue);
// Unbinds what bind_control bound.
void unbind_control(ordoGlueRec &glue);
// One run: `body(input, glue)` with a control record bound to the fuzzed printer (not called when
// the bind fails); answers 0 for the fuzzer.
template <typename Body>
int with_bound_control(const uint8_t *data, std::size_t size, Body body) {
    FuzzedDataProvider input(data, size);
    begin_run(input);
    ordoGlueRec glue{};
    if (bind_control(glue)) {
        body(input, glue);
        unbind_control(glue);
    }
    end_run();
    return 0;
}
}  // namespace zv::ordo::fuzz
