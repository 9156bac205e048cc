// The seam every transport to a printer sits behind (the USB link's channels, the socket relay of
// the job that holds the link, the web service, the serial line and the backend relay): the
// protocol client is handed one Transport when a session binds and moves every packet through
// it. The exported hook names (zrioCreate and the rest) are one adapter over this interface; each
// plug-in only says how its transport is made.
//
// Channels, counts, time-outs and results are those of the hook: a channel is one of the hook's
// channel numbers, a time-out is in the transport's own unit, a count is in/out (on entry what is
// offered or wanted, on return what was taken or delivered), 0 is success and anything else the
// hook's result for the caller.
#ifndef ZV_COMM_COMMON_TRANSPORT_H
#define ZV_COMM_COMMON_TRANSPORT_H

#include <stdint.h>

#include <memory>

namespace zv::comm {

class Transport {
public:
    virtual ~Transport() = default;

    // Opens one channel, waiting at most `timeout`. A transport may hand out a malloc block of
    // information through `information`; the caller frees it.
    virtual int Open(int channel, void **information, int timeout) = 0;
    // Reads up to *length bytes (at least 0) into `buffer`, waiting at most `timeout`.
    virtual int Read(int channel, void *buffer, int32_t *length, int timeout) = 0;
    // Writes *length bytes (at least 0); the caller treats a short count as a request to go on.
    virtual int Write(int channel, const void *bytes, int32_t *length, int timeout) = 0;
    // Reads the event data waiting on a channel into a malloc block in *buffer (the caller's
    // block of *length bytes may be replaced; the caller frees what is there at the end). A
    // transport that carries no events reports none.
    virtual int ReadEvent(int channel, void **buffer, int32_t *length, int timeout);
    // Closes one channel. Channels of a transport that keeps them open while it lives close
    // with it.
    virtual int Close(int channel);
};

// Makes the transport of the plug-in it is linked into for a device address (its own form per
// transport); null when there is none to be had. Each plug-in that carries a transport defines
// it once.
std::unique_ptr<Transport> MakeTransport(const char *address);

}  // namespace zv::comm

#endif
