// Several wires of one printer: one process, one engine, one state and one record behind, for
// example, the web service on port 80 and the raw job port 9100 of a network printer, or the
// serial wire beside the socket its USB print interface is reached on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/zvsimprinter/engine.h"

namespace zvsim {

// Serves every wire of `wires` until killed: "http:PORT" (one exchange per connection),
// "tcp:PORT" and "unix:PATH" (bare packets on each connection), "pty" (the serial wire). Each
// says where it is on standard output as its single form does. Stream connections are served
// side by side as their bytes arrive, so a job held open on one port does not keep the web
// service waiting; an HTTP exchange is served whole once its connection is taken. `after` runs
// when a connection has ended. False with `error` when a wire is unknown or cannot be set up.
bool serve_wires(Engine &engine, const std::vector<std::string> &wires,
                 const std::function<void()> &after, std::string &error);

}  // namespace zvsim
