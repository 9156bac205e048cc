// The job-stream packets: the requests that carry a print job on the print-data path. No reply
// is read for them, so each writer only fills a caller buffer and returns the packet length.
// Every packet carries request number 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "comm/ordo/ordo_packet.h"

// The largest packet a job-stream writer produces: the header and a full 16-bit body. A caller
// of the exported writers sizes its buffer for this (or for the largest packet it builds).
inline constexpr std::size_t kOrdoJobPacketMax = kOrdoHeaderSize + 65535;

// The eight fixed bytes a Send carries behind its data type when option bit 0x02 is set.
inline constexpr uint8_t kOrdoSendOptionHeader = 0x02;

extern "C" {

struct HVXordoIN_JOBSTART2 {
    uint16_t count;
    uint16_t length;
    const uint8_t *elements;
    uint8_t flags;
};

struct HVXordoIN_SETJOB {
    uint16_t attribute;
    uint16_t length;
    const uint8_t *value;
};
typedef HVXordoIN_SETJOB HVXordoIN_SETBINDER;
typedef HVXordoIN_SETJOB HVXordoIN_SETDOCUMENT;

struct HVXordoIN_JOBEND {
    uint8_t abort;
};

struct HVXordoIN_BINDERSTART {
    uint32_t value;
};
typedef HVXordoIN_BINDERSTART HVXordoIN_DOCUMENTSTART;

struct HVXordoIN_BINDEREND {
    uint8_t unused;
};
typedef HVXordoIN_BINDEREND HVXordoIN_DOCUMENTEND;

struct HVXordoIN_SEND {
    uint8_t type;
    uint32_t length;
    const uint8_t *data;
};

struct HVXordoIN_SETPDLENV {
    uint32_t object;
    uint16_t method;
    uint16_t length;
    const uint8_t *parameter;
};

// Each returns the packet length, or 0 (nothing written) when the record is null, a value
// pointer is null while its length is not 0, or the body would not fit 16 bits.
ZV_EXPORT int HVX_ORDO_JobStart2(uint8_t *buffer, const _UserInfo *info,
                                 const HVXordoIN_JOBSTART2 *in);
ZV_EXPORT int HVX_ORDO_SetJob(uint8_t *buffer, const _UserInfo *info, const HVXordoIN_SETJOB *in);
ZV_EXPORT int HVX_ORDO_BinderStart(uint8_t *buffer, const _UserInfo *info,
                                   const HVXordoIN_BINDERSTART *in);
ZV_EXPORT int HVX_ORDO_SetBinder(uint8_t *buffer, const _UserInfo *info,
                                 const HVXordoIN_SETBINDER *in);
ZV_EXPORT int HVX_ORDO_DocumentStart(uint8_t *buffer, const _UserInfo *info,
                                     const HVXordoIN_DOCUMENTSTART *in);
ZV_EXPORT int HVX_ORDO_SetDocument(uint8_t *buffer, const _UserInfo *info,
                                   const HVXordoIN_SETDOCUMENT *in);
ZV_EXPORT int HVX_ORDO_SetPDLENV(uint8_t *buffer, const _UserInfo *info,
                                 const HVXordoIN_SETPDLENV *in);
ZV_EXPORT int HVX_ORDO_Send(uint8_t *buffer, const _UserInfo *info, const HVXordoIN_SEND *in,
                            int more, uint32_t options);
ZV_EXPORT int HVX_ORDO_DocumentEnd(uint8_t *buffer, const _UserInfo *info,
                                   const HVXordoIN_DOCUMENTEND *in);
ZV_EXPORT int HVX_ORDO_BinderEnd(uint8_t *buffer, const _UserInfo *info,
                                 const HVXordoIN_BINDEREND *in);
ZV_EXPORT int HVX_ORDO_JobEnd(uint8_t *buffer, const _UserInfo *info, const HVXordoIN_JOBEND *in);

}  // extern "C"

// The writers behind them. `eph` is ignored; `capacity` bounds what is written; `counter` is the
// request counter, used and then incremented. Same results as above, and 0 when the packet would
// not fit `capacity`.
int make_JobStart2(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_JOBSTART2 *in);
int make_SetJob(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                const _UserInfo *info, const HVXordoIN_SETJOB *in);
int make_BinderStart(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_BINDERSTART *in);
int make_SetBinder(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_SETBINDER *in);
int make_DocumentStart(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                       const _UserInfo *info, const HVXordoIN_DOCUMENTSTART *in);
int make_SetDocument(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_SETDOCUMENT *in);
int make_SetPDLENV(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_SETPDLENV *in);
int make_Send(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
              const _UserInfo *info, const HVXordoIN_SEND *in, int more, uint32_t options);
int make_DocumentEnd(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_DOCUMENTEND *in);
int make_BinderEnd(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_BINDEREND *in);
int make_JobEnd(void *eph, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                const _UserInfo *info, const HVXordoIN_JOBEND *in);
