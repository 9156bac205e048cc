// A printer that answers every request with a packet made from the fuzzer's input, for the
// client-API fuzz targets: replies mostly carry the number of the request just written, so that
// their bodies reach the readers, and the clock moves on with every look so that no run waits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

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
}  // namespace zv::ordo::fuzz
