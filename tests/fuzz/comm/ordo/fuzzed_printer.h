// A printer that answers every request with a packet made from the fuzzer's input, for the
// client-API fuzz targets: replies mostly carry the number of the request just written, so that
// their bodies reach the readers, and the clock moves on with every look so that no run waits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

namespace zv::ordo::fuzz {
// Serves replies from `input` (until the run ends) and puts the moving clock in place.
void begin_run(FuzzedDataProvider &input);
// Restores the real clock.
void end_run();
}  // namespace zv::ordo::fuzz
