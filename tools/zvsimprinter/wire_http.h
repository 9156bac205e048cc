// The web-service front: one HTTP exchange per TCP connection, a POST whose multipart/related
// body holds a SOAP part pointing through an XOP Include to a binary part with the request
// packet; the answer has the same form. The namespace path says the channel: "/ordo-brnt/admin"
// control, "/ordo-brnt/resource" resource.
#pragma once

#include <string>

#include "base/unique_fd.h"
#include "tools/zvsimprinter/engine.h"

namespace zvsim {

// Serves one HTTP exchange on a connected socket and returns; the caller closes it.
void serve_http(Engine &engine, int fd);

// Listens for TCP on every address of this network at `port`; invalid with `error` on failure.
zv::base::UniqueFd listen_tcp(int port, std::string &error);

// Moves this process into a network of its own with only the loopback up, so that the printer
// can take port 80 without touching the machine's network. False with `error` on failure.
bool enter_private_network(std::string &error);

}  // namespace zvsim
