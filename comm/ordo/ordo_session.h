// The session layer of the protocol client: one channel of one transport, its send and receive
// buffers and request counter, the synchronous request/reply exchange, print data and events.
#ifndef ZV_COMM_ORDO_ORDO_SESSION_H
#define ZV_COMM_ORDO_ORDO_SESSION_H

#include <stdint.h>
#include <sys/time.h>

#include "base/export.h"
#include "comm/common/mcd_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Endpoint types a bind accepts. */
enum {
    ORDO_EP_IPV4 = 1,
    ORDO_EP_IPV4_CONTROL = 2,
    ORDO_EP_6 = 6,
    ORDO_EP_7 = 7,
    ORDO_EP_USB = 15,
    ORDO_EP_16 = 16,
    ORDO_EP_17 = 17,
    ORDO_EP_IPV6 = 19,
    ORDO_EP_IPV6_CONTROL = 20
};

/* Bind modes: the one channel a session opens. */
enum { ORDO_BIND_PRINT = 1, ORDO_BIND_CONTROL = 2, ORDO_BIND_RESOURCE = 3 };

/* Client results of the session layer. */
enum {
    ORDO_SESSION_OK = 1,
    ORDO_FAILURE = -1,
    ORDO_PARAM_ERR = -50,
    ORDO_MEM_FULL = -108,
    ORDO_UNKNOWN_ENDPOINT = 19
};

/* Print data of a USB session is gathered into pieces of this size. */
enum { ORDO_USB_PRINT_CHUNK = 0x80000 };

typedef struct _EndPoint {
    uint16_t type;
    uint8_t data[20];
} _EndPoint;

struct ordoBindParams;
struct ordoSessionRec;

/* What a control connection learns of the printer while it opens. */
typedef struct ordoComponentInfo {
    uint8_t reserved[8];
    uint8_t state1;
    uint8_t state2;
    uint8_t notLevel3; /* 1 when the state is not of level 3 */
    uint8_t spare;
    uint32_t code;     /* the most relevant status code */
    uint8_t model[40]; /* String8 of at most 39 characters */
} ordoComponentInfo;

/* The client record of one connection. The fields the session layer needs come first, in their
   place; the client API appends the rest. */
typedef struct ordoGlueRec {
    struct ordoBindParams *bindParams;
    struct ordoSessionRec *session;
    uint32_t userInfo[2];
    uint8_t echoVersion;
    void *jobAttrList;
    void *binderAttrList;
    void *documentAttrList;
    McdHandle calibrationList;
    McdHandle profileList;
    ordoComponentInfo componentInfo;
    void *transportInformation; /* from zrioOpen; released with free at close */
    /* Support bit sets, each read from the printer once per record (ordo_support.h). */
    uint32_t supportJobAttributes;
    uint32_t supportBinderAttributes;
    uint32_t supportDocumentAttributes;
    uint32_t supportExecJobOperations;
    uint32_t supportPrinterAttributes;
    uint32_t supportJobServiceAttributes;
    uint32_t supportFaxJobServiceAttributes;
    uint32_t supportLookUpTableAttributes;
    uint32_t supportSuperVisorAttributes;
    uint32_t supportFileBoxAttributes;
    uint32_t supportPrinterEvents;
    uint32_t supportJobEvents;
    uint32_t supportSuperVisorEvents;
    uint32_t queriedOnce;
    /* Read by the input-tray medium-name step; nothing sets them. */
    uint8_t mediumNameFlag1;
    uint8_t mediumNameFlag2;
} ordoGlueRec;

typedef struct ordoBindParams {
    const char *address;
    void *transport;
    ordoGlueRec *glue;
    uint16_t bindMode;
    uint8_t reserve;
    uint8_t secondOpenFlag;
    _EndPoint endPoint;
    _EndPoint peerEndPoint;
} ordoBindParams;

typedef struct ordoSessionRec {
    const char *address;
    void *transport;
    ordoGlueRec *glue;
    uint32_t chunkSize;
    uint32_t printHeld;
    uint32_t printCapacity;
    uint8_t *printBuffer;
    uint8_t printFailed;
    uint8_t *channelMarker[3];
    McdHandle sendBuffer;
    int32_t sendSize;
    McdHandle receiveBuffer;
    int32_t receiveSize;
    uint16_t nextRequest;
    uint8_t abortFlag;
    /* Length of the event data the last event read left at the start of the receive buffer. */
    int32_t eventLength;
    /* The failure that set the print-data failure mark, reported while the mark stays. */
    int32_t printFailure;
    /* The request number of the resource transfer whose last reply announced more parts, while
       `resourceOpen` is set. */
    uint16_t resourceRequest;
    uint8_t resourceOpen;
} ordoSessionRec;

/* True for the endpoint types that carry notifications (2, 7 and 20). */
ZV_EXPORT int IsPAPPort(const ordoBindParams *params);
ZV_EXPORT int ORDO_Bind(ordoBindParams *params, _EndPoint *endPoint, _EndPoint *peerEndPoint,
                        void *ignored, ordoSessionRec **session);
ZV_EXPORT int ORDO_Unbind(ordoSessionRec *session);
ZV_EXPORT int32_t RecievePacketSize(const ordoSessionRec *session);
ZV_EXPORT int32_t SendPacketSize(const ordoSessionRec *session);
ZV_EXPORT int ordoExchange(void *transport, int channel, McdHandle send, int32_t requestLength,
                           McdHandle receive, int32_t *received, int32_t *capacity);
ZV_EXPORT int ordoTransact(ordoSessionRec *session, int32_t requestLength, int32_t *received);
ZV_EXPORT int HVX_ORDO_SendData(ordoSessionRec *session, const void *data, int32_t *length,
                                int flush);
ZV_EXPORT int HVX_ORDO_RecieveEvent(ordoSessionRec *session);
ZV_EXPORT int HVX_ORDO_SetAbort(ordoSessionRec *session, int flag);
ZV_EXPORT int ORDO_AllocMemory(uint32_t size, void **pointer);
ZV_EXPORT void ORDO_FreeMemory(void *pointer);
/* True when at least `limit` centiseconds passed since `start` on the monotonic clock. */
ZV_EXPORT int zCheckTimeOut(struct timeval start, uint32_t limit);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace zv::ordo {
// The monotonic clock the time limits read; tests put a clock of their own in its place
// (null restores the real one).
using ClockSource = struct timeval (*)();
void set_clock_source(ClockSource source);
struct timeval monotonic_now();
// Reads, without sending anything, the next reply numbered `expected` on `channel` of the
// session's transport into its receive buffer (packets of other numbers are dropped); the
// exchange's results and time limit.
int read_next_reply(ordoSessionRec *session, int channel, uint16_t expected, int32_t *received);
}  // namespace zv::ordo
#endif

#endif
