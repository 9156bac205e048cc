// The calibration and profile handle lists against the simulated printer's calibration objects,
// profiles and look-up tables, and the parsers of their Get2 answers over crafted data.
#include "comm/ordo/ordo_handle_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/comm/ordo/ex_printer.h"

namespace zv::ordo::test {
namespace {

// Calibration kinds 1 and 3 under object 2013; 5001 of character 2 with every attribute, 5002 of
// character 1 with an 11610 value outside 1 to 5.
const std::string kCalibrations =
    "attr 2013 129 u8:2 u8:1 u8:3\n"
    "object 5001 class 1013\n"
    "attr 5001 178 u8:2\nattr 5001 11609 u32:1234\nattr 5001 180 hex:7E85300007082328\n"
    "attr 5001 11613 u8:3 u8:9 u8:3 hex:AABBCC u8:4 u8:2 hex:DDEE u8:1 u8:1 hex:77\n"
    "attr 5001 11610 u8:3\nattr 5001 11611 u8:0x21\nattr 5001 11616 u8:8 u16:600 u16:1200\n"
    "attr 5001 11617 u8:1\nattr 5001 11612 u8:2\nattr 5001 11618 u8:8\nattr 5001 11619 u8:2\n"
    "attr 5001 11614 u8:1 u8:7 u8:2 hex:0102\n"
    "object 5002 class 1013\n"
    "attr 5002 178 u8:1\nattr 5002 11610 u8:6\nattr 5002 11614 u8:1 u8:7 u8:1 hex:09\n";

// The low twelve bits set. The first test masks kOrdoCalSecondTables out of it so that 11614 stays
// unread.
constexpr uint32_t kAllFlags = 0xFFF;

// Receives the outputs of one info call. Each field starts at a value the fixtures never produce,
// so a test can tell "written as 0" from "not written". It owns its eight handles and must not be
// copied, since both copies would dispose the same ones.
struct CalibrationInfo {
    uint32_t size = 0xDEAD;
    DateTimeRec time{};
    uint8_t character = 0xEE;
    uint32_t type = 0xDEAD;
    McdHandle tables[8] = {};
    uint8_t resolutionType = 0xEE;
    int16_t x = -1, y = -1;
    uint8_t density = 0xEE;

    CalibrationInfo() {
        // One zero byte marks an untouched table: a size of 1, or contents of {0}, means the call
        // put nothing there.
        for (McdHandle &t : tables) t = Mcd_Mem_NewHandleClear(1);
    }
    ~CalibrationInfo() {
        for (McdHandle t : tables) Mcd_Mem_DisposeHandle(t);
    }
    // Returns the call's status and leaves the values in the fields. The last three arguments are
    // passed as null, so what they stand for is not checked here.
    int32_t read(ordoGlueRec *glue, uint32_t object) {
        return glue_ordoGet_CalibrationHandleInfoFromBuf(
            glue, object, &size, &time, &character, &type, tables[0], tables[1], tables[2],
            tables[3], tables[4], tables[5], tables[6], tables[7], &resolutionType, &x, &y,
            &density, nullptr, nullptr, nullptr);
    }
    std::vector<uint8_t> table(int i) const {
        const auto *b = static_cast<const uint8_t *>(tables[i]->data);
        return {b, b + tables[i]->size};
    }
};

// The handles of a list call's handle.
std::vector<uint32_t> handlesOf(McdHandle handle, uint16_t count) {
    // Reads the handles in host byte order. The list call must have grown the handle by then:
    // callers allocate 4 bytes, while two handles need 8. A count of 0 gives an empty vector.
    const auto *h = static_cast<const uint32_t *>(handle->data);
    return {h, h + count};
}

// Counts how often an object is named in the requests the simulator recorded as written. Packets
// that don't parse and operations other than 102 are skipped; an object named twice in one packet
// counts twice.
std::size_t get2Of(Printer &printer, uint32_t object) {
    std::size_t n = 0;
    for (const HookCall &call : printer.sim.hook().on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        if (!read.ok() || read.packet.operation != 102) continue;
        for (uint32_t o : read.packet.find("objects")->numbers) n += o == object;
    }
    return n;
}

TEST(OrdoCalibrationList, KeepsEveryAttributeAndHandsOutTheTables) {
    Printer printer(kCalibrations);
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint16_t count = 0;
    // The list call has to come first: it reads the attributes and keeps them in the glue, and the
    // info calls below answer from what was kept.
    ASSERT_EQ(glue_ordoGet_CalibrationHandleListToBuf(printer.control, handle, &count,
                                                      kAllFlags & ~kOrdoCalSecondTables),
              0);
    EXPECT_EQ(handlesOf(handle, count), (std::vector<uint32_t>{5001, 5002}));
    CalibrationInfo info;
    ASSERT_EQ(info.read(printer.control, 5001), 0);
    EXPECT_EQ(info.size, 1234u);
    EXPECT_EQ(info.character, 2);
    // Together 0x40021. The kind bit matches 0x8000 << value: 3 gives 0x40000 here, and 5 gives
    // 0x100000 in the parser test.
    EXPECT_EQ(info.type, 0x40000u | 0x21u);  // 11610 value 3, and 11611 in the low byte
    EXPECT_EQ(info.resolutionType, 8);
    EXPECT_EQ(info.x, 600);
    EXPECT_EQ(info.y, 1200);
    EXPECT_EQ(info.density, 1);
    // The time goes out with its fields in big-endian order.
    const auto *wire = reinterpret_cast<const uint8_t *>(&info.time);
    // Compared byte by byte because a little-endian host would see the fields swapped: 2024 is
    // 0x07E8, so 0x07 has to come first. Each field takes two bytes, which puts the minute, the
    // fifth, at offset 8.
    EXPECT_EQ(wire[0] << 8 | wire[1], 2024);
    EXPECT_EQ(wire[8] << 8 | wire[9], 8);  // minute
    // Part 9 of 11613 is the first table, part 1 the fourth; part 4 is not kept.
    EXPECT_EQ(info.table(0), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(info.table(3), (std::vector<uint8_t>{0x77}));
    // None of the parts sent belongs to this table, so the one-byte handle from the constructor is
    // still there.
    EXPECT_EQ(info.table(1).size(), 1u);  // untouched
    EXPECT_EQ(info.table(6).size(), 1u);  // 11614 was not read

    CalibrationInfo other;
    ASSERT_EQ(other.read(printer.control, 5002), 0);
    // Zero instead of the initial 0xDEAD shows that the entry was found and its type written out,
    // unlike the handle that isn't kept below.
    EXPECT_EQ(other.type, 0u);  // 11610 value 6 sets nothing

    // A handle that is not kept: 0 and nothing touched.
    CalibrationInfo none;
    EXPECT_EQ(none.read(printer.control, 9999), 0);
    EXPECT_EQ(none.size, 0xDEADu);
    EXPECT_EQ(none.character, 0xEE);
    Mcd_Mem_DisposeHandle(handle);
}

// The second read is optional: when the printer refuses 11614, the list call still returns 0 and
// keeps what the first read brought, so only table 6 differs between the two passes.
TEST(OrdoCalibrationList, SecondReadOfCharacterTwoEntriesAndItsRefusal) {
    for (const bool refused : {false, true}) {
        Printer printer(kCalibrations +
                        (refused ? "fault status Get2 9 attribute 11614\n" : std::string()));
        McdHandle handle = Mcd_Mem_NewHandleClear(4);
        uint16_t count = 0;
        ASSERT_EQ(glue_ordoGet_CalibrationHandleListToBuf(
                      printer.control, handle, &count,
                      kOrdoCalCharacter | kOrdoCalSize | kOrdoCalSecondTables),
                  0)
            << refused;
        EXPECT_EQ(count, 2);
        CalibrationInfo info;
        ASSERT_EQ(info.read(printer.control, 5001), 0);
        EXPECT_EQ(info.size, 1234u);
        // Part 7 of 11614 lands in table 6 with its bytes 01 02. After the refusal the table still
        // holds the constructor's single zero byte.
        EXPECT_EQ(info.table(6), (refused ? std::vector<uint8_t>{0} : std::vector<uint8_t>{1, 2}));
        // Only the entry of character 2 is read again.
        CalibrationInfo other;
        ASSERT_EQ(other.read(printer.control, 5002), 0);
        // 5002 does have an 11614 part holding the byte 9, so {0} shows that its character, 1,
        // kept it out of the second read.
        EXPECT_EQ(other.table(6), std::vector<uint8_t>{0});
        Mcd_Mem_DisposeHandle(handle);
    }
}

TEST(OrdoCalibrationList, FlagsZeroListsHandlesWithoutReadingThem) {
    Printer printer(kCalibrations);
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGet_CalibrationHandleListToBuf(printer.control, handle, &count, 0), 0);
    EXPECT_EQ(count, 2);
    // Checked on the recorded requests, since the count alone would be the same if the objects had
    // been read and then dropped.
    EXPECT_EQ(get2Of(printer, 5001), 0u);
    CalibrationInfo info;
    // The handle was listed but no attributes were kept for it, so the call answers like one for
    // an unknown handle: 0, with the outputs untouched.
    EXPECT_EQ(info.read(printer.control, 5001), 0);
    EXPECT_EQ(info.size, 0xDEADu);
    EXPECT_EQ(info.character, 0xEE);
    Mcd_Mem_DisposeHandle(handle);
}

TEST(OrdoCalibrationList, KindsWithoutOneOrTwoListNothingAndErrorsArePassedOn) {
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    // Starts at 7 so that the 0 expected below must have been written by the call.
    uint16_t count = 7;
    {
        // One kind is sent, kind 3. Object 5001 exists and has character 2, so an empty list can
        // only come from the check on the kinds.
        Printer printer("attr 2013 129 u8:1 u8:3\nobject 5001 class 1013\nattr 5001 178 u8:2\n");
        ASSERT_EQ(
            glue_ordoGet_CalibrationHandleListToBuf(printer.control, handle, &count, kAllFlags), 0);
        EXPECT_EQ(count, 0);
        CalibrationInfo info;
        // An empty list that was read still counts as present, so the answer is 0. Only after the
        // dispose below does the same call return -50, which is why this check has to precede it.
        EXPECT_EQ(info.read(printer.control, 5001), 0);
        EXPECT_EQ(info.size, 0xDEADu);
        EXPECT_EQ(glue_ordoGet_CalibrationHandleListToBuf(nullptr, handle, &count, 0), -50);
        EXPECT_EQ(glue_ordoGet_CalibrationHandleListToBuf(printer.control, nullptr, &count, 0),
                  -50);
        EXPECT_EQ(info.read(nullptr, 5001), -50);
        EXPECT_EQ(glue_ordoDispose_CalibrationListBuf(printer.control), 0);
        EXPECT_EQ(info.read(printer.control, 5001), -50);
    }
    {
        // A count byte larger than the kinds sent reads only the kinds sent.
        Printer overclaimed("attr 2013 129 u8:9 u8:3\nobject 5001 class 1013\n");
        EXPECT_EQ(glue_ordoGet_CalibrationHandleListToBuf(overclaimed.control, handle, &count, 0),
                  0);
        EXPECT_EQ(count, 0);
    }
    {
        // The fault hits the first read of the object, so its status 9 becomes the result of the
        // list call. A refusal of the second read, by contrast, is swallowed.
        Printer refused(kCalibrations + "fault status Get2 9 object 5001\n");
        EXPECT_EQ(
            glue_ordoGet_CalibrationHandleListToBuf(refused.control, handle, &count, kAllFlags), 9);
    }
    Mcd_Mem_DisposeHandle(handle);
}

// Profiles 6001 to 6004 and look-up tables 7001 and 7002.
const std::string kProfiles =
    "attr 101 1002 u16:4 u16:1019 u8:1 u16:2023 u8:1 u16:1016 u8:1 u16:2021 u8:1\n"
    "attr 2021 169 u16:3 u16:11918 u8:1 u16:179 u8:1 u16:178 u8:1\n"
    "object 6001 class 1019\n"
    "attr 6001 288 u32:0x80 u32:0\nattr 6001 179 u8:2\nattr 6001 12506 u8:4\nattr 6001 178 u8:1\n"
    "attr 6001 287 u16:106 str8:Office\nattr 6001 12502 u16:106 u8:4 text:Warm\n"
    "attr 6001 12507 u8:3\n"
    "object 6002 class 1019\nattr 6002 288 u32:0x80 u32:0\nattr 6002 179 u8:2\n"
    "attr 6002 12506 u8:4\n"
    "object 6003 class 1019\nattr 6003 288 u32:0 u32:0x1\nattr 6003 179 u8:2\n"
    "attr 6003 12506 u8:3\n"
    "object 6004 class 1019\nattr 6004 288 u32:0 u32:0x100\nattr 6004 179 u8:2\n"
    "attr 6004 12506 u8:3\n"
    "object 7001 class 1016\nattr 7001 11918 u16:106 u16:3 text:LUT\nattr 7001 179 u8:2\n"
    "attr 7001 178 u8:5\n"
    "object 7002 class 1016\nattr 7002 179 u8:1\n";

// Lists the profiles under one filter and copies the handles out before disposing of their
// storage. EXPECT is used because ASSERT needs a function returning void; if the call fails and
// leaves count at 0, the result is empty.
std::vector<uint32_t> profileList(Printer &printer, uint32_t which, int32_t expected = 0) {
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint16_t count = 0;
    EXPECT_EQ(glue_ordoGet_ProfileHandleListToBuf(printer.control, handle, &count, which),
              expected);
    std::vector<uint32_t> out = handlesOf(handle, count);
    Mcd_Mem_DisposeHandle(handle);
    return out;
}

TEST(OrdoProfileList, FiltersAndAnswersPerHandle) {
    Printer printer(kProfiles);
    EXPECT_EQ(profileList(printer, 0),
              (std::vector<uint32_t>{6001, 6002, 6003, 6004, 7001}));  // 7002: 179 is not 2
    // Of the profiles, only 6003 has bit 0x1 in the second word of 288. 7001 has no 288 at all and
    // passes each of the filters tried here.
    EXPECT_EQ(profileList(printer, 1), (std::vector<uint32_t>{6003, 7001}));
    // 6003 has only bit 0x1, which filter 2 does not take.
    EXPECT_EQ(profileList(printer, 2), (std::vector<uint32_t>{6001, 6002, 6004, 7001}));

    uint8_t character = 0, use = 0, space = 0;
    uint8_t name[8] = {};
    // The group comes out as a length byte followed by the text, so 256 bytes hold the longest
    // possible one. The name is compared over a length known from the fixture instead.
    uint8_t group[256] = {};
    ASSERT_EQ(glue_ordoGet_ProfileHandleInfoFromBuf(printer.control, 6001, &character, name, group,
                                                    &use, &space),
              0);
    EXPECT_EQ(character, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name), 4), "Warm");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(group + 1), group[0]), "Office");
    EXPECT_EQ(use, 3);
    EXPECT_EQ(space, 4);
    // Null is accepted for outputs the caller doesn't want, here the group and the space.
    ASSERT_EQ(glue_ordoGet_ProfileHandleInfoFromBuf(printer.control, 7001, &character, name,
                                                    nullptr, &use, nullptr),
              0);
    // 7001 has no 12507, the attribute that gave 6001 its use of 3, so this value is not read from
    // there.
    EXPECT_EQ(use, 241);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name), 3), "LUT");
    // A handle that is not kept: -50, where the calibration call answers 0.
    EXPECT_EQ(glue_ordoGet_ProfileHandleInfoFromBuf(printer.control, 9999, &character, nullptr,
                                                    nullptr, nullptr, nullptr),
              -50);
}

TEST(OrdoProfileList, ASkippedObjectShiftsNoRemoval) {
    // 6002 is refused on its own (33) and skipped; 6003 fails filter 2 and must be the one
    // removed, not the handle at its position.
    Printer printer(kProfiles + "fault status Get2 33 object 6002\n");
    // With 6002 skipped, the entries read are 6001, 6003, 6004 and 7001. 6003 is then the second
    // entry but the third handle, so removing by entry position would drop 6002. The skipped 6002
    // stays listed, and its status 33 is not passed on.
    EXPECT_EQ(profileList(printer, 2), (std::vector<uint32_t>{6001, 6002, 6004, 7001}));
}

TEST(OrdoProfileList, KindsFollowTheSupportedIdentifiers) {
    // Without look-up-table attribute 178 only profiles are read.
    Printer printer(
        "attr 101 1002 u16:4 u16:1019 u8:1 u16:2023 u8:1 u16:1016 u8:1 u16:2021 u8:1\n"
        "attr 2021 169 u16:2 u16:11918 u8:1 u16:179 u8:1\n"
        "object 6001 class 1019\nobject 7001 class 1016\nattr 7001 179 u8:2\n");
    // 7001 has 179 set to 2, which was enough to list it in the full fixture; here its whole kind
    // is left out. 6001 is listed although it has no attributes.
    EXPECT_EQ(profileList(printer, 0), (std::vector<uint32_t>{6001}));
}

TEST(OrdoProfileList, NoKindSupportedListsNothing) {
    // Only 1019 is announced, which isn't enough for profiles to be read, so the existing object
    // 6001 must not appear and the call still returns 0.
    Printer none("attr 101 1002 u16:1 u16:1019 u8:1\nobject 6001 class 1019\n");
    EXPECT_EQ(profileList(none, 0), std::vector<uint32_t>{});
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint16_t count = 0;
    EXPECT_EQ(glue_ordoGet_ProfileHandleListToBuf(nullptr, handle, &count, 0), -50);
    EXPECT_EQ(glue_ordoGet_ProfileHandleInfoFromBuf(nullptr, 1, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr),
              -50);
    Mcd_Mem_DisposeHandle(handle);
}

// Get2 data of one object: handle, entry count, entries {id, length, value}.
std::vector<uint8_t> object(uint32_t handle,
                            std::vector<std::pair<uint16_t, std::vector<uint8_t>>> entries) {
    // Numbers are big-endian. The high byte of the entry count is fixed at 0, which limits an
    // object to 255 entries. object(2, {{11610, {5}}}) gives 11 bytes: 00 00 00 02, 00 01, 2D 5A,
    // 00 01, 05.
    std::vector<uint8_t> out = {
        uint8_t(handle >> 24),  uint8_t(handle >> 16), uint8_t(handle >> 8), uint8_t(handle), 0,
        uint8_t(entries.size())};
    for (const auto &[id, value] : entries) {
        // The entry length is taken from the value itself, so the malformed cases below are wrong
        // inside their values while the stepping from entry to entry stays intact.
        out.insert(out.end(), {uint8_t(id >> 8), uint8_t(id), uint8_t(value.size() >> 8),
                               uint8_t(value.size())});
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

TEST(OrdoHandleListParsers, EntriesAreSteppedByTheirOwnLengthAndValuesChecked) {
    // An unknown attribute, a short 11609, parts that overrun their value, a 12502 whose length
    // passes its value: none of them is read, and what follows still is.
    std::vector<uint8_t> data = object(1, {{999, {1, 2, 3, 4, 5}},
                                           {11609, {1, 2}},
                                           {11613, {2, 9, 2, 0xAA, 0xBB, 8, 9, 0xCC}},
                                           {11616, {8, 1}},
                                           {178, {2}}});
    const std::vector<uint8_t> second = object(2, {{11610, {5}}});
    data.insert(data.end(), second.begin(), second.end());
    // Room for the header and one entry only, though two objects follow, so the parser has to grow
    // the handle. For that reason the data pointer is fetched after the parse.
    McdHandle list =
        Mcd_Mem_NewHandleClear(int32_t(kOrdoHandleListEntries + sizeof(ordoCalibrationEntry)));
    ASSERT_TRUE(parse_calibration_objects(list, data.data(), uint32_t(data.size()), 2));
    ASSERT_EQ(*static_cast<uint16_t *>(list->data), 2);
    auto *entries = reinterpret_cast<ordoCalibrationEntry *>(static_cast<uint8_t *>(list->data) +
                                                             kOrdoHandleListEntries);
    EXPECT_EQ(entries[0].size, 0u);
    // 178 is the last entry of the object, so reading it proves that the four odd ones before it
    // were stepped over correctly.
    EXPECT_EQ(entries[0].character, 2);
    ASSERT_NE(entries[0].tables[0], nullptr);
    // The first part of 11613 claims 2 bytes and has them. The second claims 9 with one left, so
    // it is dropped without losing the first.
    EXPECT_EQ(entries[0].tables[0]->size, 2);
    EXPECT_EQ(entries[0].tables[1], nullptr);  // its length ran past the value
    EXPECT_EQ(entries[0].resolutionType, 8);
    // 11616 holds two bytes: the 8 is taken as the type, and the single byte left is too short for
    // a 16-bit resolution.
    EXPECT_EQ(entries[0].resolutionX, 0);
    EXPECT_EQ(entries[1].type, 0x100000u);
    // Cut anywhere, the parse stops without reading past the data.
    for (std::size_t cut = 0; cut < data.size(); ++cut) {
        // A copy of exactly the cut length, so that a memory checker can notice a read beyond it.
        const std::vector<uint8_t> part(data.begin(), data.begin() + std::ptrdiff_t(cut));
        McdHandle again =
            Mcd_Mem_NewHandleClear(int32_t(kOrdoHandleListEntries + sizeof(ordoCalibrationEntry)));
        // Even a cut at 44, where the first object is complete, must fail, because two objects are
        // asked for.
        EXPECT_FALSE(parse_calibration_objects(again, part.data(), uint32_t(part.size()), 2))
            << cut;
        // A failed parse may already have stored tables in its entries. Disposing through a glue
        // record frees those along with the list, which disposing of the bare handle would not.
        ordoGlueRec glue{};
        glue.calibrationList = again;
        glue_ordoDispose_CalibrationListBuf(&glue);
    }
    ordoGlueRec glue{};
    glue.calibrationList = list;
    EXPECT_EQ(glue_ordoDispose_CalibrationListBuf(&glue), 0);
    // The field is cleared as well as freed, so the record holds no stale handle when it is used
    // again below.
    EXPECT_EQ(glue.calibrationList, nullptr);

    // 12502 claims 9 characters and 287 claims 40, with one present in each. 11918 has a two-byte
    // length, 00 01, that matches its one character.
    const std::vector<uint8_t> profile = object(
        6, {{12502, {0, 106, 9, 'a'}}, {287, {0, 106, 40, 'x'}}, {11918, {0, 106, 0, 1, 'z'}}});
    McdHandle profiles =
        Mcd_Mem_NewHandleClear(int32_t(kOrdoHandleListEntries + sizeof(ordoProfileEntry)));
    ASSERT_TRUE(
        parse_profile_objects(profiles, profile.data(), uint32_t(profile.size()), 1, false));
    auto *p = reinterpret_cast<ordoProfileEntry *>(static_cast<uint8_t *>(profiles->data) +
                                                   kOrdoHandleListEntries);
    EXPECT_EQ(p->groupName[0], 0);
    // The name comes from 11918 alone; had the 12502 length been believed, 9 would have come from
    // it.
    EXPECT_EQ(p->nameLength, 1);
    EXPECT_EQ(p->nameData[0], 'z');
    glue.profileList = profiles;
    EXPECT_EQ(glue_ordoDispose_ProfileListBuf(&glue), 0);
}

}  // namespace
}  // namespace zv::ordo::test
