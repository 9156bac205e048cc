// The XML replies of the status requests: device status (GetStatus), consumables
// (GetConsumableStatus) and the job entries of the job-information requests, written from the
// records of the extended queries (comm/ordo/ordo_ex.h).
//
// A result word holds the command byte (bits 0-7), the error byte (bits 8-15) and a count (bits
// 16-31). Only missing arguments fail (-1); codes without names and empty bit sets leave their
// keys out and the reply is still complete. A document is allocated (malloc) and freed by the
// caller.
#ifndef ZV_COMM_DEVICE_STATUS_REPLIES_H
#define ZV_COMM_DEVICE_STATUS_REPLIES_H

#include <cstdint>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/ordo/ordo_ex.h"

extern "C" {

// The GetStatus reply. statusWords holds the 22 words of the extended status (read when the
// count of the result word is non-zero); a paper entry is 7 words; currentJob and area may be
// null.
ZV_EXPORT int bidi_mirva_makexmldata_for_GetStatus(
    BidiCommonRec *record, uint32_t result, const uint32_t *statusWords, uint16_t errorPaperCount,
    const uint32_t *errorPaper, uint16_t paperCount, const uint32_t *papers,
    uint16_t serviceErrorCount, const uint32_t *codes, const ordoExJobEntry *currentJob,
    char **text, int *length, const char *area);

// The GetConsumableStatus reply from the twelve consumable values.
ZV_EXPORT int bidi_mirva_makexmldata_for_GetConsumableStatus(BidiCommonRec *record, uint32_t result,
                                                             const uint32_t *values, char **text,
                                                             int *length);

// The job-information reply of command 3 or 10: one "JobList" per entry (count in the result
// word).
ZV_EXPORT int bidi_mirva_makexmldata_for_GetJobInfo(BidiCommonRec *record, uint32_t result,
                                                    const ordoExJobEntry *entries, char **text,
                                                    int *length, int32_t command);

// Frees count job entries with their jobs, then the array.
ZV_EXPORT void z_FreeJobInfo(ordoExJobEntry *entries, uint32_t count);

}  // extern "C"

// Section writers: each returns 0, or -1 for a missing argument.

// count dictionaries under key (indexes 0 to count-1), one per 7-word paper entry.
int setPaperStatusInfo(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint16_t count,
                       const uint32_t *entries);
// count dictionaries under key, each with the text "Code" of one service error code.
int setServiceErrorInfo(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint16_t count,
                        const uint32_t *codes);
// The keys of one job; an entry size of 0 writes nothing.
int setJobInfo(BidiCommonRec *record, ZvXmlWriter *writer, uint16_t entrySize,
               const ordoExJobDetail *job);

// Bit sets as arrays of names in table order; no known bit set writes nothing.
int setConsumableInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                           uint32_t bits);
int setEquipmentInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                          uint32_t bits);
int setOperationInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                          uint32_t bits);
int setJamInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits);
int setCoverInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits);
int setWaitDetailInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                           uint32_t bits);
int setOtherWarning(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits);

#endif
