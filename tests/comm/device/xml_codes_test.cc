/*
 * Pins the lookups that translate between protocol codes, XML numbers and XML strings. The first
 * test walks the id table and sends each row through the converters in both directions; the others
 * check chosen values, along with what a lookup gives for input it has no entry for. That miss
 * value differs between lookups (-1, 0, 255, 0xFFFF, a null pointer or a false return), so callers
 * cannot share one check. The tests need no set-up and share no state.
 */
#include "comm/device/xml_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

TEST(XmlCodes, TheIdTableIsOneToOneAndEveryProtocolIdNamesItsKind) {
    // A repeat on either side would make one direction ambiguous, so each column has its own set.
    std::set<int32_t> ordoIds, xmlIds;
    int rows = 0;
    // The end row has -1 in both columns; a row with -1 in just one of them still counts as data.
    for (const IdTable *row = IdTableRows; row->ordoId != -1 || row->xmlId != -1; ++row, ++rows) {
        EXPECT_TRUE(ordoIds.insert(row->ordoId).second) << "protocol id twice: " << row->ordoId;
        EXPECT_TRUE(xmlIds.insert(row->xmlId).second) << "XML ID twice: " << row->xmlId;
        EXPECT_EQ(convertXml2Ordo(convertOrdo2Xml(row->ordoId)), row->ordoId);
        EXPECT_EQ(convertOrdo2Xml(convertXml2Ordo(row->xmlId)), row->xmlId);
        // The last decimal digit of a protocol id is its value kind.
        const int kind = row->ordoId % 10;
        // Protocol id 202361 has kind 1 and 44 has kind 4.
        EXPECT_TRUE(kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 9) << row->ordoId;
    }
    // Adding or removing a table row means changing this count too.
    EXPECT_EQ(rows, 246);
    EXPECT_EQ(convertXml2Ordo(100043), 44);
    // A miss reads as 0 towards the protocol but as -1 towards XML.
    EXPECT_EQ(convertXml2Ordo(5), 0);
    EXPECT_EQ(convertOrdo2Xml(12), -1);
    EXPECT_EQ(convertOrdo2Xml(202361), 122363);
}

TEST(XmlCodes, CodeConvertersSpotChecks) {
    EXPECT_EQ(convertOrdoCommand2Xml(0x0109), 7);
    EXPECT_EQ(convertOrdoCommand2Xml(11), 6);
    EXPECT_EQ(convertOrdoCommand2Xml(7), -1);
    EXPECT_EQ(getErrorCodeForXml(6), -1);
    EXPECT_EQ(getErrorCodeForXml(0x102), 4);
    EXPECT_EQ(getErrorCodeForXml(254), 1);
    EXPECT_EQ(getErrorCodeForXml(255), 2);

    const struct {
        const char *got, *want;
    } texts[] = {
        {getDeviceStatusStr(15), "Maintenance"},
        {getDeviceStatusStr(9), nullptr},
        {getDeviceStatusStr(0x100), nullptr},  // the whole value counts
        {getDetailStatusStr(908), "ANYDRUMOUT2"},
        {getDetailStatusStr(0), nullptr},
        {getJobStatusStr(18), "Terminating"},
        {getPaperSourceStr(7), "MPTray"},
        {getPaperSourceStr(105), nullptr},
        {getPaperSizeStr(10), "Size_Exective"},
        {getPaperTypeStr(0), "Type_Unknown"},
        {getPaperTypeStr(255), "Type_Free"},
        {getPaperOrientationStr(3), nullptr},
        {getCustomUnitStr(0x101), "inch"},
        {getAreaInfoStr(0x237), "Oceania"},
        {getWlanConnectResultStr(0), "Error"},
        {getWlanConnectResultStr(1), "NoError"},
        {getWlanInterfaceSettingStr(1), "Wireress"},
        {getIpv4ProtocolStr(3), "RARP"},
        {getModelCodeStr(0xDEADBEEF), nullptr},
        {convertOrdoUBYTE_To_XMLString(3, ItemDataLightPaperVolubilePrevention), "Mode1"},
        {convertOrdoUBYTE_To_XMLString(0x119, ItemDataReportPrintLanguage), "LangCatalan"},
        {convertOrdoUBYTE_To_XMLString(17, ItemDataReportPrintLanguage), nullptr},
        {convertOrdoULONG_To_XMLString(0x101, ItemDataUnitLength), nullptr},
        {convertOrdoULONG_To_XMLString(1, ItemDataUnitWeight), "Pound"},
    };
    // The rows have no names, so the index printed on failure tells which one it was.
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (texts[i].want == nullptr)
            EXPECT_EQ(texts[i].got, nullptr) << i;
        else
            EXPECT_STREQ(texts[i].got, texts[i].want) << i;
    }

    // Names must match the table's own spelling: "Wireress" gives 1 and "Wireless" the miss value
    // 255. Paper sizes use 0xFFFF for a miss instead.
    const struct {
        uint32_t got, want;
    } values[] = {
        {getPaperSizeVal("Size_Indian_Legal"), 215},
        {getPaperSizeVal("Size_Executive"), 0xFFFF},
        {getPaperTypeVal("Type_Recycled"), 255},
        {getPaperTypeVal("Type_Rough3"), 255},
        {getPaperTypeVal("Type_Coated4"), 80},
        {getPaperTypeVal(nullptr), 255},
        {getPaperOrientationVal("Orientation_Long_Edge"), 2},
        {getCustomUnitVal("cm"), 255},
        {getWlanInterfaceSettingVal("Wireless"), 255},
        {getWlanInterfaceSettingVal("Wireress"), 1},
        {getWlanSecurityVal("WPA2-PSK"), 3},
        {getWlanWEPInputVal("104bitHex"), 3},
        {getWlanWPASecurityVal("AES-COMP"), 1},
        {getIpv4AutoIPVal("ON"), 1},
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(values[i].got, values[i].want) << i;

    uint8_t byte = 0;
    // The digit in a mode name is not its code: "Mode2" converts to 1, while code 3 reads as
    // "Mode1" above.
    EXPECT_TRUE(
        convertXMLString_To_OrdoUBYTE("Mode2", ItemDataLightPaperVolubilePrevention, &byte));
    EXPECT_EQ(byte, 1);
    // The match is case-sensitive.
    EXPECT_FALSE(
        convertXMLString_To_OrdoUBYTE("mode2", ItemDataLightPaperVolubilePrevention, &byte));
    // The 7 shows that a failed conversion leaves the output as it was.
    uint32_t word = 7;
    EXPECT_FALSE(convertXMLString_To_OrdoULONG(nullptr, ItemDataUnitLength, &word));
    EXPECT_EQ(word, 7u);
}

TEST(XmlCodes, OperationsAndTheirParameters) {
    EXPECT_EQ(getJobOperationForOrdo(0), 2);
    EXPECT_EQ(getJobOperationForOrdo(1), 1);
    EXPECT_EQ(getJobOperationForOrdo(2), 0);
    EXPECT_EQ(getDeviceOperationForOrdo(15), 37);
    EXPECT_EQ(getDeviceOperationForOrdo(18), 0);
    EXPECT_EQ(getDeviceOperationForXml(36), 16);
    EXPECT_EQ(getDeviceOperationForXml(1), 0);  // XML operation 0 reads like an unknown code
    EXPECT_EQ(getDeviceOperationForXml(5), 0);

    // Tables are compared by address; an operation without parameters has a null table.
    EXPECT_EQ(getOpeParamTbl(29), OpeParamWLanScanStaus);
    EXPECT_EQ(getOpeParamTbl(28), nullptr);
    int32_t out = -9;
    EXPECT_TRUE(getDeviceOperationValFromOpeParamTbl(5, getOpeParamTbl(29), &out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(getDeviceOperationStrFromOpeParamTbl(4, OpeParamWLanConnectStatus, &out));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(getDeviceOperationStrFromOpeParamTbl(-1, OpeParamListPrint, &out));
    // A null table is refused, so the result of getOpeParamTbl can be passed on unchecked.
    EXPECT_FALSE(getDeviceOperationValFromOpeParamTbl(1, nullptr, &out));
    EXPECT_TRUE(getDeviceOperationCRGCounterForOrdo(3, &out));
    EXPECT_EQ(out, 8);
    EXPECT_FALSE(getDeviceOperationCRGCounterForOrdo(4, &out));
    EXPECT_TRUE(getDeviceOperationInterfaceChangeVal("Wireress", &out));
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(getDeviceOperationInterfaceChangeVal("Wireless", &out));
}

TEST(XmlCodes, FormattedValues) {
    const struct {
        uint32_t code;
        const char *text;
    } errors[] = {{0x00050012, "0005 0012"}, {0xFFFFFFFF, "FFFF FFFF"}, {0, "0000 0000"}};
    for (const auto &e : errors) {
        // The text is a heap block owned by the caller. The code is split into two halves of four
        // upper-case hex digits, padded with zeros.
        char *text = getServiceErrorStr(e.code);
        EXPECT_STREQ(text, e.text);
        std::free(text);
    }
    EXPECT_EQ(setVersion(0x0102), "01.02");
    // Each half-byte is added to '0', with no step to letters: 0xA gives ':' and 0xF gives '?', so
    // 0xA9F0 reads ":9.?0".
    EXPECT_EQ(setVersion(0xA9F0), ":9.?0");
}

}  // namespace
