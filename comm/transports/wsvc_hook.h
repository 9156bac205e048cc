/*
 * The web-service plug-in's transport hook (libcomm_wsvcr.so): each packet written is one HTTP
 * exchange with the printer (or, when "USEZORVANUKTBACKEND" is exactly "YES", one exchange
 * through the backend relay's web-service family), and the reply packet is kept for the reads
 * that follow. Hook channel 1 is the administrative channel (connection index 0, exchange kind
 * 2), channel 2 the resource channel (connection index 2, kind 3).
 *
 * The per-channel state (printer address, reply buffer, unread count and offset) is process-wide
 * and has no lock: the plug-in is used from one thread at a time.
 */
#ifndef ZV_COMM_TRANSPORTS_WSVC_HOOK_H
#define ZV_COMM_TRANSPORTS_WSVC_HOOK_H

#include "base/export.h"
#include "comm/common/comm_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The printer address of a direct network ("lpd", "socket", "ipp", ...) or "websrv_lumo"
   context, taken from its VLPD URI into a malloc'd text; -1 for any other scheme. */
ZV_EXPORT int zSetIpAddress(CommContext *context, char **address);

#ifdef __cplusplus
}

namespace zv::wsvc {

// The capacity of a channel's reply buffer.
inline constexpr int kReplyCapacity = 65535;

// Gives the channel of a connection index (0 administrative, 2 resource) its printer address and
// an empty reply buffer; 0, -1 for another index or a failed allocation, or zSetIpAddress's
// failure (the channel is then released).
int SetUpChannel(CommContext *context, int index);
// Drops the channel's address and reply buffer; -1 for another index.
int ReleaseChannel(int index);

}  // namespace zv::wsvc
#endif

#endif
