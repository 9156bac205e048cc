// Colour data file names and the raster-operation checks.
#include "colour/ZvXPKE/ke_naming.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// CRC-16/ARC, bit by bit: the reference the name checksum follows except where the high nibble
// table's last entry is reached.
uint16_t Arc(const std::string &s) {
    // The reflected form of the CRC: each byte is mixed into the low end and bits leave to the
    // right. The start value is 0, so an empty string gives 0.
    uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// The remainder of a single byte value on its own. Because the CRC is linear under XOR, the entry
// for a byte equals the entry for its low nibble XOR the entry for its high nibble times 16, which
// is what lets two 16-entry tables replace one of 256.
uint16_t ArcTableEntry(unsigned k) {
    uint16_t crc = static_cast<uint16_t>(k);
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    return crc;
}

TEST(KeChecksum, NibbleTablesAreTheArcTablesButOneEntry) {
    for (unsigned k = 0; k < 16; ++k) {
        EXPECT_EQ(KE_CRC16a[k], ArcTableEntry(k)) << k;
        if (k != 15) {
            EXPECT_EQ(KE_CRC16b[k], ArcTableEntry(16 * k)) << k;
        }
    }
    // The differing entry is pinned on both sides: 0x4400 by calculation, 0x4600 in the table, one
    // bit apart. Changing the table to the calculated value would alter the checksum, and with it
    // the file name, of each printer name that reaches this entry.
    EXPECT_EQ(ArcTableEntry(240), 0x4400);
    EXPECT_EQ(KE_CRC16b[15], 0x4600);
}

TEST(KeChecksum, KnownNamesAndTheArcReference) {
    struct Case {
        const char *name;
        uint16_t sum;
        bool arcAgrees;
    } cases[] = {{"", 0x0000, true}, {"abc", 0x9738, true}, {"123456789", 0x593C, false}};
    // arcAgrees records whether the reference gives the same sum. The nine digits reach the
    // differing entry, so their sum is 0x593C where the reference gives 0xBB3D.
    for (const auto &c : cases) {
        EXPECT_EQ(ke_NameChecksum(c.name), c.sum) << c.name;
        EXPECT_EQ(Arc(c.name) == c.sum, c.arcAgrees) << c.name;
    }
    EXPECT_EQ(Arc("123456789"), 0xBB3D);
    // A name whose every step avoids the high nibble 0xF agrees with the reference.
    for (const char *name : {"a", "Zorvan", "LBP"}) {
        // Repeats the checksum step by step to see whether the high nibble is ever 15. For "a"
        // there is one step with index 0x61, which uses entry 1 of the low table and entry 6 of
        // the high one, so the sums must agree. A name that does reach 15 is expected to differ.
        bool touches = false;
        uint16_t crc = 0;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
            const unsigned i = (crc ^ *p) & 0xFF;
            touches |= (i >> 4) == 15;
            crc = static_cast<uint16_t>((crc >> 8) ^ KE_CRC16a[i & 15] ^ KE_CRC16b[i >> 4]);
        }
        EXPECT_EQ(ke_NameChecksum(name) == Arc(name), !touches) << name;
    }
}

TEST(KePdlString, CodesAndUnknownIdentifiers) {
    struct Case {
        uint16_t id;
        uint16_t result;
        const char *code;
    } cases[] = {{0x0000, 0x0000, "T4"},        {0x0100, 0x0100, "M5"},
                 {0x0110, 0x0110, "M5"},        {0x0200, 0x0200, "M6"},
                 {0x6000, 0x6000, "KD"},        {0xC000, 0xC000, "QX"},
                 {0x0300, 0xFFFF, "untouched"}, {0xFFFF, 0xFFFF, "untouched"}};
    for (const auto &c : cases) {
        // Filled anew for each case, so an unknown identifier can be seen to leave the buffer
        // alone while the function returns 0xFFFF.
        char code[16] = "untouched";
        EXPECT_EQ(ke_GetPDLString(c.id, code), c.result) << std::hex << c.id;
        EXPECT_STREQ(code, c.code);
    }
}

class KeFileNames : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ke_names_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The content is not a colour data file. That is enough here, because the name lookup asks
    // just whether a file exists and can be opened.
    void Touch(const std::string &file) { std::ofstream(dir_ + "/" + file) << "x"; }
    std::string dir_;
};

TEST_F(KeFileNames, ChecksumNameFirstThenModelTableThenEndRow) {
    char out[kKeNameBufferSize] = "untouched";
    const char *model = ke_cmdfinfo[0].modelName;
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04X", ke_NameChecksum(model));
    const std::string crcName = dir_ + "/ZvM5" + sum + ".DAT";

    // Nothing there: the checksum name is refused and the model table's name is still given.
    EXPECT_EQ(ke_GetCMDFCRCName(model, dir_.c_str(), 0x0100, out), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(std::string(ke_GetCMDFFileName(model, dir_.c_str(), 0x0100, out)),
              dir_ + "/" + ke_cmdfinfo[0].fileNames[0]);
    EXPECT_EQ(std::string(ke_GetCMDFName("Unknown Printer", dir_.c_str(), out)),
              dir_ + "/CMDFKDK.DAT");

    Touch(std::string("ZvM5") + sum + ".DAT");
    EXPECT_EQ(ke_GetCMDFCRCName(model, dir_.c_str(), 0x0100, out), 1);
    EXPECT_EQ(std::string(out), crcName);
    // The empty name sums to 0; an unknown PDL adds no code.
    Touch("Zv0000.DAT");
    // The name is built from "Zv", no code for the unknown PDL 0x0300, and the sum 0 written as
    // "0000".
    EXPECT_EQ(ke_GetCMDFCRCName("", dir_.c_str(), 0x0300, out), 1);
    EXPECT_EQ(std::string(out), dir_ + "/Zv0000.DAT");
}

TEST_F(KeFileNames, NamesTooLongForTheBufferFindNothing) {
    // The folder exists through a long chain of "./" so the full name would open if it were cut
    // nowhere; it must not be cut and must not be found.
    std::string folder = dir_;
    while (folder.size() < kKeNameBufferSize) folder += "/.";
    Touch("Zv0000.DAT");
    Touch("CMDFKDK.DAT");
    // The folder text alone already fills the buffer, so no file name can fit behind it.
    char out[kKeNameBufferSize] = "untouched";
    EXPECT_EQ(ke_GetCMDFCRCName("", folder.c_str(), 0x0300, out), 0);
    EXPECT_STREQ(out, "untouched");
    // The failure is reported as an empty string and not as null.
    EXPECT_STREQ(ke_GetCMDFFileName("Unknown", folder.c_str(), 0x0300, out), "");
    // Shows that the long path is valid and the file really is there, so the refusals above come
    // from the length alone.
    EXPECT_EQ(ke_IsExistFile((folder + "/CMDFKDK.DAT").c_str()), 1);
}

TEST(KeStrings, Helpers) {
    char buf[32];
    EXPECT_EQ(ke_fstrcpy(buf, "abc"), 3);
    // The result points at the terminating zero, not at the start as with strcat, so a further
    // append could go on from there.
    char *end = ke_fstrcat(buf, "de");
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(end, buf + 5);
    EXPECT_EQ(ke_fstrlen(buf), 5);
    // Equal strings give 1 and different ones 0, the opposite sense to strcmp.
    EXPECT_EQ(ke_fstrcmp(buf, "abcde"), 1);
    EXPECT_EQ(ke_fstrcmp(buf, "abcd"), 0);
}

TEST(KeRop, CodesAndTypes) {
    struct Case {
        uint32_t code;
        int type, result;
    } cases[] = {
        {0xCC, 1, 0}, {0x88, 1, 20},  {0xCC, 3, 20},   {0xCC, -1, 20},
        {0x0, 0, 0},  {0x3, 0, 0},    {0xF, 0, 0},     {0x5, 0, 20},
        {0x8C, 0, 0}, {0xF30C, 2, 0}, {0xF31C, 2, 20}, {0x1F30C, 2, 0},
    };
    // The same code can pass under one type and fail under another: 0xCC gives 0 for type 1 and 20
    // for types 3 and -1. For type 2 the bits above the low 16 do not count, so 0x1F30C passes
    // just as 0xF30C does.
    for (const auto &c : cases)
        EXPECT_EQ(ke_CheckROPCode(c.code, c.type), c.result) << std::hex << c.code << " " << c.type;
    // Running to 0x1FF goes through the low byte twice, which shows that bit 8 is ignored: 0x101
    // is accepted like 1.
    for (uint32_t v = 0; v < 0x200; ++v) {
        const bool ok = (v & 0xFF) == 1 || (v & 0xFF) == 4 || (v & 0xFF) == 13 || (v & 0xFF) == 16;
        EXPECT_EQ(ke_CheckROP2(v), ok ? 0 : 20) << v;
    }
}

}  // namespace
