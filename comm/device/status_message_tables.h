// The tables behind the status messages: name tables of the fillers and status group tables of
// the message keys (data in status_message_tables.cc).
#ifndef ZV_COMM_DEVICE_STATUS_MESSAGE_TABLES_H
#define ZV_COMM_DEVICE_STATUS_MESSAGE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/common/comm_context.h"

// A name of a status message file key and the value of the code that picks it.
struct NameRow {
    const char *name;
    int32_t value;
};

struct NameTable {
    const NameRow *rows;
    std::size_t count;
    const char *prefix;
};

extern const NameTable PaperSourceTable;
extern const NameTable PaperSizeTable;
extern const NameTable PaperTypeTable;
extern const NameTable JamErrorCode_0X010_Table;
extern const NameTable JamErrorCode_0X012_Table;
extern const NameTable JamErrorCode_0X014_Table;
extern const NameTable JamErrorCode_0X015_Table;
extern const NameTable CoverErrorCode_0X031_Table;
extern const NameTable CoverErrorCode_0X033_Table;
extern const NameTable CoverErrorCode_0X035_Table;
extern const NameTable CoverErrorCode_0X036_Table;
extern const NameTable OUTErrorCode_0X040_Table;
extern const NameTable OUTErrorCode_0X045_Table;
extern const NameTable CartridgeErrorCode_Table;

// A base-key builder: the code and a 16-byte buffer; 0, or -1 without a buffer.
using StatusKeyBuilder = int (*)(int code, char *base);
// A message filler: the code and the main and sub templates, replaced by the messages.
using StatusMessageFiller = int (*)(BidiCommonRec *record, int code, std::string &main,
                                    std::string &sub);

// One status group: a fixed base key or a builder, and the filler of its messages.
struct StatusGroupRow {
    uint32_t group;
    const char *baseKey;
    StatusKeyBuilder builder;
    StatusMessageFiller filler;
};

extern const StatusGroupRow STS_P01_Table[23];
extern const StatusGroupRow STS_P03_Table[30];

#endif
