// The device XML commands of analyzeXml: the request readers, the reply writers and the nested
// sales-area request. A request is a dictionary with "Command" and the command's keys; the reply
// starts with "Command" and carries either "Error" or the command's data. Every document goes
// through the wrapper library of the device record (record->bidi).
//
// Readers answer 0, or -1 when a key the command needs is missing or a value is out of range;
// then nothing is sent to the device. Replies are allocated (malloc) and freed by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "comm/common/comm_context.h"
#include "comm/device/item_data.h"
#include "comm/ordo/ordo_setters.h"

namespace zv::comm {

// The most identifiers one extended request carries: its count is one byte on the wire and the
// client takes at most 63.
inline constexpr std::size_t kMaxRequestIds = 63;

// Writes values into an open writer; 0, or the first failing write's result.
int WriteXmlValues(BidiCommonRec *record, ZvXmlWriter *writer, const XmlValues &values);
// A whole document of values: the close's result, or -1 when no writer can be made.
int MakeXmlDocument(BidiCommonRec *record, const XmlValues &values, char **text, int *length);

// "Command" (-1 when missing, also the result then).
int bidi_mirva_get_command(BidiCommonRec *record, const char *text, int length, int32_t *command);
// "GetAreaInfo" (default 0).
int bidi_mirva_getindata_for_GetStatus(BidiCommonRec *record, const char *text, int length,
                                       int32_t *areaFlag);
// Command 3: the ids of the array "JobList" (at most 63).
int bidi_mirva_getindata_for_GetJobInfo(BidiCommonRec *record, const char *text, int length,
                                        std::vector<uint32_t> *ids);
// Command 4: the protocol job operation of "Operation" (required) and "JobID" (default -1).
int bidi_mirva_getindata_for_JobOperation(BidiCommonRec *record, const char *text, int length,
                                          int32_t *operation, int32_t *jobId);
// Command 6: the protocol device operation of "Operation" and the parameter "Param" it takes.
int bidi_mirva_getindata_for_DeviceOperation(BidiCommonRec *record, const char *text, int length,
                                             int32_t *operation, uint32_t *parameter);
// Command 5: the protocol ids of the array "IDList" (at most 63).
int bidi_mirva_getindata_for_GetData(BidiCommonRec *record, const char *text, int length,
                                     std::vector<uint32_t> *ids);
// Command 7: the SetData parameter block of the "ItemList" dictionaries; nullopt when any item
// cannot be made.
std::optional<SecretBytes> bidi_mirva_getindata_for_SetData(BidiCommonRec *record, const char *text,
                                                            int length);

// Replies. `command` and `error` are the extended method's command and error bytes.
int bidi_mirva_makexmldata_for_GetJobIdList(BidiCommonRec *record, uint8_t command, uint8_t error,
                                            const uint32_t *ids, uint16_t count, char **text,
                                            int *length);
int bidi_mirva_makexmldata_for_JobOperation(BidiCommonRec *record, uint8_t command, uint8_t error,
                                            char **text, int *length);
int bidi_mirva_makexmldata_for_DeviceOperation(BidiCommonRec *record, uint8_t command,
                                               uint8_t error, int32_t operation, uint32_t value,
                                               char **text, int *length);
int bidi_mirva_makexmldata_for_SetData(BidiCommonRec *record, uint8_t command, uint8_t error,
                                       const uint32_t *ids, uint8_t count, char **text,
                                       int *length);
int bidi_mirva_makexmldata_for_GetData(BidiCommonRec *record, std::span<const uint8_t> reply,
                                       uint8_t failureByte, char **text, int *length);

// The nested sales-area request through the context's own analyzeXml: 0 with *area a new text
// (or null when the printer names none), 0 without a lookup for flag 0, else the call's result.
int z_GetAreaInfo(CommContext *context, long flag, char **area);
int makeInXmlAreaInfo(BidiCommonRec *record, char **text, int *length);
int analyzeOutXmlAreaInfo(BidiCommonRec *record, const char *text, int length, char **area);

}  // namespace zv::comm
