// The printer's job log and service-call log as singly linked lists, read from one block of
// record data (big-endian): a u16 record count, then per record a u32 id, a u16 entry count and
// that many entries {u16 id, u16 length, value}. Entries of ids the readers do not know are
// skipped by their length.
//
// The record data carries no length of its own, so the readers take its byte length after the
// data. A record or value that runs past the block, or a value shorter than its layout, ends the
// read with 2; a missing head or data gives -50; an entry that cannot be allocated gives -108.
// On any failure the list built so far is disposed and the head is null.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/ordo/ordo_values.h"

extern "C" {

// A repeated field: a u8 element count on the wire, kept as one array of 32-bit values per
// element field (each byte or word widened). A count of 0, or an array that could not be
// allocated, leaves every array null and the count 0.
struct LogArrays2 {
    uint8_t present;
    uint32_t count;
    uint32_t *values[2];
};
struct LogArrays3 {
    uint8_t present;
    uint32_t count;
    uint32_t *values[3];
};
struct LogArrays5 {
    uint8_t present;
    uint32_t count;
    uint32_t *values[5];
};

// A name as kept: a String8 cut to 32 bytes in a 36-byte area and its code set.
struct LogName {
    uint8_t text[36];
    uint32_t codeSet;
};

struct JobLogList {
    uint32_t recordId;
    uint8_t hasEndTime;  // 6001: a date-time and a byte
    DateTimeRec endTime;
    uint32_t endByte;
    uint32_t result;       // 6003
    LogName jobName;       // 4
    uint8_t text279[256];  // 279, cut to 32 bytes like the names
    uint32_t text279CodeSet;
    LogName ownerName;  // 6
    uint8_t hasBlock280;
    uint8_t block280[64];
    uint8_t hasTime9;
    DateTimeRec time9;
    uint32_t value20;
    uint8_t hasTime29;
    DateTimeRec time29;
    uint8_t hasTime30;
    DateTimeRec time30;
    uint32_t value6004;
    uint32_t value24;
    LogArrays2 list6011;  // elements {u8, u32}
    LogArrays5 list6012;  // elements {u8, u8, u8, u8, u32}
    uint8_t has2029;
    uint32_t values2029[6];  // u8, u8, u16, u32, u32, u8
    uint32_t value277;
    LogArrays3 list6020;  // elements {u8, u32, u8}
    LogArrays2 list320;   // elements {u8, u8}
    LogArrays2 list6030;  // elements {u32, u8}
    uint32_t value2042;
    uint8_t has2214;
    uint32_t values2214[2];  // u8, u16
    LogArrays3 list11521;    // elements {u32, u32, u8}
    uint8_t spare[16];
    JobLogList *next;
};

struct ServiceCallLogList {
    uint32_t recordId;
    uint8_t has6002;  // two date-times followed by two bytes
    DateTimeRec times6002[2];
    uint32_t values6002[2];
    uint32_t value23;        // u16
    LogArrays2 list6011;     // elements {u8, u32}
    uint32_t values6015[4];  // u8, u32, u32, u8
    ServiceCallLogList *next;
};

ZV_EXPORT int32_t get_JobLogList_FromAcqireRecord2(const uint8_t *data, uint32_t length,
                                                   JobLogList **head);
ZV_EXPORT int32_t get_ServiceCallLogList_FromAcqireRecord2(const uint8_t *data, uint32_t length,
                                                           ServiceCallLogList **head);

// A new zero-filled entry, appended at the end when a list is given; null when out of memory.
ZV_EXPORT JobLogList *create_JobLogList(JobLogList *list);
ZV_EXPORT ServiceCallLogList *create_ServiceCallLogList(ServiceCallLogList *list);
ZV_EXPORT uint32_t getcount_JobLogList(const JobLogList *list);
ZV_EXPORT uint32_t getcount_ServiceCallLogList(const ServiceCallLogList *list);
ZV_EXPORT JobLogList *getnext_JobLogList(const JobLogList *entry);
ZV_EXPORT ServiceCallLogList *getnext_ServiceCallLogList(const ServiceCallLogList *entry);
// Free every array of every entry and the entries; answer null.
ZV_EXPORT JobLogList *dispose_JobLogList(JobLogList *list);
ZV_EXPORT ServiceCallLogList *dispose_ServiceCallLogList(ServiceCallLogList *list);

}  // extern "C"
