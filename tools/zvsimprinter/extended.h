// The printer object's extended methods as a newer printer answers them: method 12 (status,
// consumables, job identifiers, job entries, data items by request kind) and method 11 (data
// items stored, device and job operations recorded with their parameters).
#pragma once

#include <optional>
#include <vector>

#include "tools/zvsimprinter/state.h"

namespace zvsim {

// The method's result bytes, or nullopt when the parameters are not a request it knows.
std::optional<Bytes> answer_extended(State &state, uint16_t method, const Bytes &params,
                                     std::size_t received_jobs);

}  // namespace zvsim
