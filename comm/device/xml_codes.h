// The administrative vocabulary of the XML commands and the protocol codes of the printer's
// extended methods: one small pure function or constant table per mapping. The tables are data
// (xml_code_tables.cc); texts are written to replies as "LATIN1".
//
// A code-to-text function gives a static text, or null when the code has no name, unless said
// otherwise. Functions marked "low byte" look only at bits 0-7 of their argument.
#ifndef ZV_COMM_DEVICE_XML_CODES_H
#define ZV_COMM_DEVICE_XML_CODES_H

#include <cstdint>
#include <string>

// A device value and its text; a table ends with a row whose text is null.
struct ItemDataEntry {
    int32_t value;
    const char *text;
};

// An XML value and its protocol value; a table ends with {-1, -1}.
struct OpeParamEntry {
    int32_t xmlValue;
    int32_t ordoValue;
};

// A protocol operation code and its parameter table; the table ends with code -1.
struct OpeRelatedParamEntry {
    int32_t operation;
    const OpeParamEntry *table;
};

// A protocol item id and its XML item ID; the table ends with {-1, -1}.
struct IdTable {
    int32_t ordoId;
    int32_t xmlId;
};

// Item value tables of one-byte items (the two unit tables hold 32-bit values).
extern const ItemDataEntry ItemDataExMode[];
extern const ItemDataEntry ItemDataLightPaperVolubilePrevention[];
extern const ItemDataEntry ItemDataAAPQualitymode[];
extern const ItemDataEntry ItemDataMobileprintHalftones[];
extern const ItemDataEntry ItemDataPapersizeMismatchaction[];
extern const ItemDataEntry ItemDataPaperfeedmethod[];
extern const ItemDataEntry ItemDataSelectIppUsbOs[];
extern const ItemDataEntry ItemDataReportPrintLanguage[];
extern const ItemDataEntry ItemDataCRGStop[];
extern const ItemDataEntry ItemDataLightAdjust[];
extern const ItemDataEntry ItemDataUnitLength[];
extern const ItemDataEntry ItemDataUnitWeight[];

// Parameter tables of device operations, by protocol operation code.
extern const OpeParamEntry OpeParamWLanWPSPin[];
extern const OpeParamEntry OpeParamWLanWPSPinStatus[];
extern const OpeParamEntry OpeParamWLanScanStaus[];
extern const OpeParamEntry OpeParamWLanConnect[];
extern const OpeParamEntry OpeParamWLanConnectStatus[];
extern const OpeParamEntry OpeParamWLanInterfaceChangeStatus[];
extern const OpeParamEntry OpeParamListPrint[];
extern const OpeParamEntry OpeParamFirmwareModeChange[];
extern const OpeRelatedParamEntry OpeRelatedParam[];

// The 246 item ids and the end row.
extern const IdTable IdTableRows[];

// Command byte of an extended reply to XML "Command" (low byte; unknown -1).
int32_t convertOrdoCommand2Xml(uint32_t command);
// Error byte to XML "Error" (low byte; unknown -1).
int32_t getErrorCodeForXml(uint32_t error);

const char *getDeviceStatusStr(uint32_t code);
const char *getDetailStatusStr(uint32_t code);
const char *getModelCodeStr(uint32_t code);
const char *getJobStatusStr(uint32_t code);
const char *getPaperSourceStr(uint32_t code);
const char *getPaperSizeStr(uint32_t code);
// 0xFFFF for an unknown text.
uint32_t getPaperSizeVal(const char *text);
// "Type_Unknown" for an unknown code, never null.
const char *getPaperTypeStr(uint32_t code);
// 255 for an unknown text and for the texts that are only reported, never set.
uint32_t getPaperTypeVal(const char *text);
const char *getPaperOrientationStr(uint32_t code);
uint32_t getPaperOrientationVal(const char *text);  // 255 unknown
const char *getCustomUnitStr(uint32_t code);        // low byte
uint32_t getCustomUnitVal(const char *text);        // 255 unknown
const char *getAreaInfoStr(uint32_t code);          // low byte

// Wireless and network values: code to text on the low byte, text to code 255 when unknown.
const char *getWlanStatusStr(uint32_t code);
const char *getWlanRssiStr(uint32_t code);
const char *getWlanSecurityStr(uint32_t code);
uint32_t getWlanSecurityVal(const char *text);
const char *getWlanResultStatusStr(uint32_t code);
uint32_t getWlanResultStatusVal(const char *text);
const char *getWlanInterfaceSettingStr(uint32_t code);
uint32_t getWlanInterfaceSettingVal(const char *text);
const char *getWlanConnectResultStr(uint32_t code);  // "Error" for every code but 1
uint32_t getWlan80211AuthVal(const char *text);
uint32_t getWlanWEPInputVal(const char *text);
uint32_t getWlanWEPLengthVal(const char *text);
uint32_t getWlanPSKInputVal(const char *text);
uint32_t getWlanWPASecurityVal(const char *text);
const char *getIpv4AutoGetAddrStr(uint32_t code);
uint32_t getIpv4AutoGetAddrVal(const char *text);
const char *getIpv4AutoIPStr(uint32_t code);
uint32_t getIpv4AutoIPVal(const char *text);
const char *getIpv4ProtocolStr(uint32_t code);
uint32_t getIpv4ProtocolVal(const char *text);

// XML "Operation" of a job operation to the protocol's (0 -> 2, 1 -> 1, else 0).
int32_t getJobOperationForOrdo(int32_t operation);
// XML "Operation" of a device operation to the protocol's and back; unknown 0 both ways.
int32_t getDeviceOperationForOrdo(int32_t operation);
int32_t getDeviceOperationForXml(int32_t operation);
// The parameter table of a protocol operation, or null.
const OpeParamEntry *getOpeParamTbl(int32_t operation);
// The protocol value of the first row with this XML value; false when none or no table.
bool getDeviceOperationValFromOpeParamTbl(int32_t xmlValue, const OpeParamEntry *table,
                                          int32_t *out);
// The XML value of the first row with this protocol value; false when none or no table.
bool getDeviceOperationStrFromOpeParamTbl(int32_t ordoValue, const OpeParamEntry *table,
                                          int32_t *out);
// The cartridge-counter parameter: 0->1, 1->9, 2->7, 3->8.
bool getDeviceOperationCRGCounterForOrdo(int32_t parameter, int32_t *out);
// "Wired" 0, "Wireress" 1.
bool getDeviceOperationInterfaceChangeVal(const char *text, int32_t *out);

// The first row's text for a value (the low byte / the whole value), or null.
const char *convertOrdoUBYTE_To_XMLString(uint32_t value, const ItemDataEntry *table);
const char *convertOrdoULONG_To_XMLString(uint32_t value, const ItemDataEntry *table);
// The first row's value for a text; false when no row has it.
bool convertXMLString_To_OrdoUBYTE(const char *text, const ItemDataEntry *table, uint8_t *out);
bool convertXMLString_To_OrdoULONG(const char *text, const ItemDataEntry *table, uint32_t *out);

// Item ids: the protocol id of an XML ID (0 when none) and back (-1 when none).
int32_t convertXml2Ordo(int32_t xmlId);
int32_t convertOrdo2Xml(int32_t ordoId);

// "HHHH LLLL" of a service error code in hex, as a new text (malloc) the caller frees.
char *getServiceErrorStr(uint32_t code);
// The five-character version text of a 16-bit value: 0x0102 gives "01.02".
std::string setVersion(uint16_t value);

#endif
