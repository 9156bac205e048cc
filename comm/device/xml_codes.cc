/*
 * Translates between protocol numbers and the XML vocabulary by linear search through constant
 * tables. Most public functions only pick a table, cut the argument to a byte where needed and
 * choose what a miss gives; the search itself sits in a few helpers, two for text tables and two
 * for number pairs. The first matching row wins, so row order matters wherever a table repeats a
 * value or a text. No state is kept between calls, and the looked-up texts belong to the tables,
 * so callers must not free them.
 */
#include "comm/device/xml_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comm/device/xml_code_tables.h"

namespace {

using namespace zv::comm::codes;

// What a text lookup gives for a miss unless it names another fallback. A row whose value is 255
// would look the same as a miss.
constexpr uint32_t kNoText = 255;

// The text of the first row holding value.
const char *TextOf(const ItemDataEntry *table, int64_t value) {
    // A missing table counts as one without rows.
    if (table == nullptr) return nullptr;
    // Only a null text ends the table, so 0 and -1 are usable row values. The comparison is 64
    // bits wide: an unsigned code 0xFFFFFFFF arrives as 4294967295 and does not match a row
    // holding -1 unless the caller casts it first.
    for (const ItemDataEntry *row = table; row->text != nullptr; ++row)
        if (row->value == value) return row->text;
    return nullptr;
}

// The first row holding text, or null.
const ItemDataEntry *RowOf(const ItemDataEntry *table, const char *text) {
    if (table == nullptr || text == nullptr) return nullptr;
    // The match is exact, including upper and lower case.
    for (const ItemDataEntry *row = table; row->text != nullptr; ++row)
        if (std::strcmp(row->text, text) == 0) return row;
    return nullptr;
}

// The value of a text, or fallback.
uint32_t ValueOf(const ItemDataEntry *table, const char *text, uint32_t fallback = kNoText) {
    const ItemDataEntry *row = RowOf(table, text);
    return row != nullptr ? static_cast<uint32_t>(row->value) : fallback;
}

// The second value of the first pair whose first value is key.
bool Pair(const OpeParamEntry *table, int32_t key, int32_t *out) {
    if (table == nullptr || out == nullptr) return false;
    // Both members must be -1 to end the table, so a row with -1 on one side only is still data.
    // The end row itself is not compared, and a miss leaves *out as it was.
    for (const OpeParamEntry *row = table; row->xmlValue != -1 || row->ordoValue != -1; ++row) {
        if (row->xmlValue == key) {
            *out = row->ordoValue;
            return true;
        }
    }
    return false;
}

// The first value of the first pair whose second value is key.
bool PairBack(const OpeParamEntry *table, int32_t key, int32_t *out) {
    if (table == nullptr || out == nullptr) return false;
    // The end test is the same as in Pair, since both walk the same tables in opposite directions.
    for (const OpeParamEntry *row = table; row->xmlValue != -1 || row->ordoValue != -1; ++row) {
        if (row->ordoValue == key) {
            *out = row->xmlValue;
            return true;
        }
    }
    return false;
}

// A pair lookup that gives fallback when the key has no row.
int32_t PairOr(const OpeParamEntry *table, int32_t key, int32_t fallback) {
    int32_t out = fallback;
    return Pair(table, key, &out) ? out : fallback;
}

// The result lies between 0 and 255, so it is not negative even when the top bit of the argument
// is set: 0xFFFFFF81 gives 129.
int32_t LowByte(uint32_t value) {
    return static_cast<int32_t>(value & 0xFF);
}

}  // namespace

// The command tables hold {protocol, XML} pairs.
int32_t convertOrdoCommand2Xml(uint32_t command) {
    return PairOr(kCommandCodes, LowByte(command), -1);
}

int32_t getErrorCodeForXml(uint32_t error) {
    return PairOr(kErrorCodes, LowByte(error), -1);
}

// The code is searched whole here, as in the lookups down to the orientation: 0x0101 is looked up
// as 257 and not as 1.
const char *getDeviceStatusStr(uint32_t code) {
    return TextOf(kDeviceStatusGroups, code);
}
const char *getDetailStatusStr(uint32_t code) {
    return TextOf(kDetailStatuses, code);
}
const char *getModelCodeStr(uint32_t code) {
    return TextOf(kModelCodes, code);
}
const char *getJobStatusStr(uint32_t code) {
    return TextOf(kJobStatuses, code);
}
const char *getPaperSourceStr(uint32_t code) {
    return TextOf(kPaperSources, code);
}
const char *getPaperSizeStr(uint32_t code) {
    return TextOf(kPaperSizes, code);
}
// Callers must test for 0xFFFF here, not for the 255 of the other text lookups.
uint32_t getPaperSizeVal(const char *text) {
    return ValueOf(kPaperSizes, text, 0xFFFF);
}
const char *getPaperTypeStr(uint32_t code) {
    const char *text = TextOf(kPaperTypes, code);
    return text != nullptr ? text : "Type_Unknown";
}
// This searches another table than getPaperTypeStr, so a text that function returned need not
// convert back.
uint32_t getPaperTypeVal(const char *text) {
    return ValueOf(kPaperTypesSettable, text);
}
const char *getPaperOrientationStr(uint32_t code) {
    return TextOf(kOrientations, code);
}
uint32_t getPaperOrientationVal(const char *text) {
    return ValueOf(kOrientations, text);
}
const char *getCustomUnitStr(uint32_t code) {
    return TextOf(kCustomUnits, LowByte(code));
}
uint32_t getCustomUnitVal(const char *text) {
    return ValueOf(kCustomUnits, text);
}
const char *getAreaInfoStr(uint32_t code) {
    return TextOf(kAreas, LowByte(code));
}

const char *getWlanStatusStr(uint32_t code) {
    return TextOf(kWlanStatuses, LowByte(code));
}
const char *getWlanRssiStr(uint32_t code) {
    return TextOf(kWlanRssi, LowByte(code));
}
const char *getWlanSecurityStr(uint32_t code) {
    return TextOf(kWlanSecurity, LowByte(code));
}
uint32_t getWlanSecurityVal(const char *text) {
    return ValueOf(kWlanSecurity, text);
}
const char *getWlanResultStatusStr(uint32_t code) {
    return TextOf(kWlanResultStatus, LowByte(code));
}
uint32_t getWlanResultStatusVal(const char *text) {
    return ValueOf(kWlanResultStatus, text);
}
const char *getWlanInterfaceSettingStr(uint32_t code) {
    return TextOf(kWlanInterface, LowByte(code));
}
uint32_t getWlanInterfaceSettingVal(const char *text) {
    return ValueOf(kWlanInterface, text);
}
// No table is involved, and the upper bits are ignored: 0x0101 also reads "NoError".
const char *getWlanConnectResultStr(uint32_t code) {
    return LowByte(code) == 1 ? "NoError" : "Error";
}
uint32_t getWlan80211AuthVal(const char *text) {
    return ValueOf(kWlan80211Auth, text);
}
uint32_t getWlanWEPInputVal(const char *text) {
    return ValueOf(kWlanWepInput, text);
}
uint32_t getWlanWEPLengthVal(const char *text) {
    return ValueOf(kWlanWepLength, text);
}
uint32_t getWlanPSKInputVal(const char *text) {
    return ValueOf(kWlanPskInput, text);
}
uint32_t getWlanWPASecurityVal(const char *text) {
    return ValueOf(kWlanWpaSecurity, text);
}
const char *getIpv4AutoGetAddrStr(uint32_t code) {
    return TextOf(kIpv4AutoGetAddr, LowByte(code));
}
uint32_t getIpv4AutoGetAddrVal(const char *text) {
    return ValueOf(kIpv4AutoGetAddr, text);
}
const char *getIpv4AutoIPStr(uint32_t code) {
    return TextOf(kIpv4AutoIp, LowByte(code));
}
uint32_t getIpv4AutoIPVal(const char *text) {
    return ValueOf(kIpv4AutoIp, text);
}
const char *getIpv4ProtocolStr(uint32_t code) {
    return TextOf(kIpv4Protocol, LowByte(code));
}
uint32_t getIpv4ProtocolVal(const char *text) {
    return ValueOf(kIpv4Protocol, text);
}

int32_t getJobOperationForOrdo(int32_t operation) {
    return operation == 0 ? 2 : operation == 1 ? 1 : 0;
}

// The table has the XML value first, so this direction uses the forward search and the way back
// uses PairBack.
int32_t getDeviceOperationForOrdo(int32_t operation) {
    return PairOr(kDeviceOperations, operation, 0);
}

// XML operation 0 and an unknown protocol code both read 0.
int32_t getDeviceOperationForXml(int32_t operation) {
    int32_t out = 0;
    return PairBack(kDeviceOperations, operation, &out) ? out : 0;
}

// The loop stops at code -1 before comparing it, so asking for -1 gives null. The pair lookups
// below accept that null as a miss.
const OpeParamEntry *getOpeParamTbl(int32_t operation) {
    for (const OpeRelatedParamEntry *row = OpeRelatedParam; row->operation != -1; ++row)
        if (row->operation == operation) return row->table;
    return nullptr;
}

bool getDeviceOperationValFromOpeParamTbl(int32_t xmlValue, const OpeParamEntry *table,
                                          int32_t *out) {
    return Pair(table, xmlValue, out);
}

bool getDeviceOperationStrFromOpeParamTbl(int32_t ordoValue, const OpeParamEntry *table,
                                          int32_t *out) {
    return PairBack(table, ordoValue, out);
}

bool getDeviceOperationCRGCounterForOrdo(int32_t parameter, int32_t *out) {
    return Pair(kCrgCounterParameters, parameter, out);
}

// It reads the same table as getWlanInterfaceSettingVal, but reports a miss through the return
// value instead of 255.
bool getDeviceOperationInterfaceChangeVal(const char *text, int32_t *out) {
    const ItemDataEntry *row = RowOf(kWlanInterface, text);
    if (row == nullptr || out == nullptr) return false;
    *out = row->value;
    return true;
}

const char *convertOrdoUBYTE_To_XMLString(uint32_t value, const ItemDataEntry *table) {
    return TextOf(table, LowByte(value));
}

// 0xFFFFFFFE is searched as -2; without the cast TextOf would look for 4294967294 and miss that
// row.
const char *convertOrdoULONG_To_XMLString(uint32_t value, const ItemDataEntry *table) {
    // The unit tables keep their values as signed 32-bit rows.
    return TextOf(table, static_cast<int32_t>(value));
}

// The row value is cut to eight bits, so a row of 258 would be stored as 2. On a miss *out keeps
// its old value.
bool convertXMLString_To_OrdoUBYTE(const char *text, const ItemDataEntry *table, uint8_t *out) {
    const ItemDataEntry *row = RowOf(table, text);
    if (row == nullptr || out == nullptr) return false;
    *out = static_cast<uint8_t>(row->value);
    return true;
}

bool convertXMLString_To_OrdoULONG(const char *text, const ItemDataEntry *table, uint32_t *out) {
    const ItemDataEntry *row = RowOf(table, text);
    if (row == nullptr || out == nullptr) return false;
    *out = static_cast<uint32_t>(row->value);
    return true;
}

// The end row is not compared, so its own -1 cannot be returned as a protocol id.
int32_t convertXml2Ordo(int32_t xmlId) {
    for (const IdTable *row = IdTableRows; row->ordoId != -1; ++row)
        if (row->xmlId == xmlId) return row->ordoId;
    return 0;
}

int32_t convertOrdo2Xml(int32_t ordoId) {
    for (const IdTable *row = IdTableRows; row->ordoId != -1; ++row)
        if (row->ordoId == ordoId) return row->xmlId;
    return -1;
}

// The buffer fits exactly: four digits, a space, four digits and the terminator. Each half is at
// most 0xFFFF, so nothing is cut off: 0x00E10007 gives "00E1 0007".
char *getServiceErrorStr(uint32_t code) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X %04X", static_cast<unsigned>(code >> 16),
                  static_cast<unsigned>(code & 0xFFFF));
    return strdup(text);
}

// Each 4-bit group counts up from "0", so groups of 10 and more read ":" to "?".
std::string setVersion(uint16_t value) {
    std::string text;
    // The shifts 12, 8, 4 and 0 take the digits from the left, and the point follows the second
    // one. 0x0A1F gives "0:.1?".
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += static_cast<char>('0' + ((value >> shift) & 0xF));
        if (shift == 8) text += '.';
    }
    return text;
}
