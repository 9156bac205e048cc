// The medium library, input tray, output bin and finisher queries against the simulated printer,
// and their reply decoders fed values that run short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_media.h"
#include "comm/ordo/ordo_support.h"
#include "tests/comm/ordo/hook_double.h"

namespace zv::ordo::test {
namespace {

// Member order matters: the hook refers to the engine and the open handle uses the hook's
// transport. The destructor body closes the handle first, then the members go in reverse order, so
// nothing outlives what it uses.
struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;

    explicit Printer(const std::string &state) : engine(make_engine(state)), sim(engine) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
        // The support list is read once per record; read it now so that the queries' own
        // exchanges can be counted.
        glue_ordoSupportPrinterAttribute(control, 1);
        // From here on requests() counts only what the test itself causes, so a query that should
        // stay silent can be checked against 0.
        sim.hook().calls.clear();
    }
    // Checking the result here makes each test that opens a printer also a test that the handle
    // closes properly after whatever the queries did.
    ~Printer() { EXPECT_EQ(glue_ordoClose(&control, 0), 0); }
    std::size_t requests() { return sim.hook().on("write").size(); }
    // Compares whole lines, so the text passed in must match the engine's line exactly and not
    // just its beginning.
    bool asked(const std::string &line) {
        const auto &lines = engine.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The printer object's supported-attribute list.
std::string supports(const std::vector<uint16_t> &ids) {
    // Builds a 16-bit count, then each id followed by a byte of 1. The ids 341 and 342 give "attr
    // 601 111 u16:2 u16:341 u8:1 u16:342 u8:1"; an empty list gives just the count 0.
    std::string line = "attr 601 111 u16:" + std::to_string(ids.size());
    for (const uint16_t id : ids) line += " u16:" + std::to_string(id) + " u8:1";
    return line + "\n";
}

// The first byte is the length and the characters follow, so no terminator is needed and a zeroed
// field reads as an empty string.
std::string text(const uint8_t *string8) {
    return {reinterpret_cast<const char *>(string8) + 1, string8[0]};
}

// A handle the caller owns, freed as the front end frees a tray list: brand names first.
struct List {
    // Four zeroed bytes are a valid empty list, so the destructor finds a count of 0 if a query
    // never fills the handle.
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    ~List() {
        int32_t count = 0;
        std::memcpy(&count, handle->data, 4);
        // Brand names may only be freed when the records are really there and are tray records.
        // The size check covers a count without its records, and the flag covers handles that hold
        // output bins.
        if (handle->size >= 4 + count * int32_t(sizeof(ordoInputTrayInfo)) && trays)
            for (int32_t i = 0; i < count; ++i) std::free(tray(i).brandName);
        Mcd_Mem_DisposeHandle(handle);
    }
    // Records start right after the 4-byte count and may be misaligned for the struct, hence the
    // copy. The copy's brandName still points to the block the list owns, so a test must not free
    // it.
    ordoInputTrayInfo tray(int32_t i) const {
        ordoInputTrayInfo t;
        std::memcpy(&t, static_cast<uint8_t *>(handle->data) + 4 + i * sizeof t, sizeof t);
        return t;
    }
    // Tests that fill the handle with output bins must set this to false, or the destructor would
    // read bin records as trays and free stray pointers.
    bool trays = true;
};

// ---- Medium library ----

struct LibraryRow {
    const char *name;
    // Ids the printer claims to support; these decide which entry layout the query chooses.
    std::vector<uint16_t> support;
    // A bit mask of wanted kinds, which may have more than one bit set.
    uint32_t kinds;
    std::string lines;  // the entry and companion attributes the query must ask for
    uint32_t count;
    int32_t brandForm;
    std::string entryName;
    // Counted in bytes and not in types: three types of two bytes each give 6.
    uint8_t typeListLength;
};

// Mask 6 contains both 2 and 4, and 2 wins: attributes 325 and 322 are asked, where mask 4 alone
// asks 326 and 323. The layout holds for all kinds together: the third row supports 342, yet mask
// 1 reads entries from 341 in that same layout, although the brand layout is on offer too.
TEST(OrdoMediumLibrary, LayoutAndKindPickTheAttributesAndTheEntryShape) {
    const LibraryRow rows[] = {
        {"layout 0, mask 6 picks kind 2",
         {},
         6,
         "attr 601 325 u8:0\nattr 601 322 u16:1 u32:77 u16:5 str8:Plain u8:3 u8:1 u8:2 u8:3\n",
         1,
         0,
         "Plain",
         3},
        {"layout 1 keeps two bytes per type",
         {341, 342},
         6,
         "attr 601 325 u8:0\nattr 601 342 u16:1 u32:77 u16:5 str8:Plain u8:3 u16:1 u16:2 u16:3\n",
         1,
         0,
         "Plain",
         6},
        {"layout 1 wins over the brand layout",
         {342, 351},
         1,
         "attr 601 324 u8:0\nattr 601 341 u16:1 u32:1 u16:0 str8:X u8:0\n",
         1,
         0,
         "X",
         0},
        {"brand layout leaves the name empty",
         {351},
         2,
         "attr 601 325 u8:0\nattr 601 351 u16:2 u32:9 u16:4 u16:5 text:Brand u16:2 u16:10 u16:20 "
         "u16:1 u16:30 u32:10 u16:4 u16:0 u16:0 u16:0\n",
         2,
         1,
         "",
         0},
        {"no entries", {}, 4, "attr 601 326 u8:0\nattr 601 323 u16:0\n", 0, 0, "", 0},
    };
    for (const LibraryRow &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(supports(row.support) + row.lines);
        ordoMediumLibrary *list = nullptr;
        // Starts at a value no row expects, so the row without entries shows that the count is
        // really written.
        uint32_t count = 99;
        ASSERT_EQ(glue_ordoGetMediumLibrary(printer.control, &list, row.kinds, &count), 0);
        ASSERT_EQ(count, row.count);
        // The support list was read when the printer was opened, so these three writes belong to
        // the query itself and do not depend on the layout.
        EXPECT_EQ(printer.requests(), 3u);
        if (count == 0) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0].brandForm, row.brandForm);
        EXPECT_EQ(text(list[0].name), row.entryName);
        EXPECT_EQ(list[0].typeListLength, row.typeListLength);
        // The first brand entry reads as id 9, kind 4, a name of 5 bytes, two parameters (10 and
        // 20) and one extra parameter (30).
        if (row.brandForm == 1) {
            EXPECT_EQ(list[0].mediumId, 9u);
            EXPECT_EQ(list[0].kind, 4);
            ASSERT_EQ(list[0].brandNameLength, 5);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(list[0].brandName), 5), "Brand");
            // Lengths are in bytes, so two 16-bit parameters make 4. The bytes stay in the order
            // of the reply, high byte first, which puts the 20 at index 3.
            ASSERT_EQ(list[0].engineParamLength, 4);
            EXPECT_EQ(list[0].engineParams[3], 20);
            ASSERT_EQ(list[0].extraParamLength, 2);
            EXPECT_EQ(list[0].extraParams[1], 30);
            // The second entry has a name length of 0 and must get a null pointer, not an empty
            // block.
            EXPECT_EQ(list[1].brandNameLength, 0);
            EXPECT_EQ(list[1].brandName, nullptr);
        } else {
            // Only the row with mask 1 uses id 1; the other rows that reach this branch use 77.
            EXPECT_EQ(list[0].mediumId, row.count == 1 && row.kinds == 1 ? 1u : 77u);
        }
        // Freed as the front end frees it.
        for (uint32_t i = 0; i < count; ++i) {
            // Each entry owns up to three blocks besides the array itself. free() accepts null, so
            // entries without a name or parameters need no special case.
            std::free(list[i].brandName);
            std::free(list[i].engineParams);
            std::free(list[i].extraParams);
        }
        std::free(list);
    }
}

TEST(OrdoMediumLibrary, AMissingAttributeOrAShortEntryHandsOutNothing) {
    {
        // With the brand layout, mask 1 reads attribute 350. Its second entry announces three
        // parameters and brings one, after the first entry has already been given its name and
        // parameter blocks.
        Printer printer(supports({351}) +
                        "attr 601 324 u8:0\nattr 601 350 u16:2 u32:9 u16:4 u16:2 text:Ab u16:1 "
                        "u16:7 u16:0 u32:10 u16:4 u16:0 u16:3 u16:1\n");
        ordoMediumLibrary *list = nullptr;
        uint32_t count = 0;
        // The second entry's parameter list claims more than arrived: the first entry's blocks
        // must be freed again (LSan).
        EXPECT_EQ(glue_ordoGetMediumLibrary(printer.control, &list, 1, &count), 2);
        EXPECT_EQ(list, nullptr);
    }
    {
        Printer printer("attr 601 324 u8:0\n");  // no entry attribute
        ordoMediumLibrary *list = nullptr;
        uint32_t count = 0;
        // Only a failure is required here, not a particular code; what matters is that the list
        // stays null and the count 0.
        EXPECT_NE(glue_ordoGetMediumLibrary(printer.control, &list, 1, &count), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0u);
    }
    uint32_t count = 0;
    ordoMediumLibrary *list = nullptr;
    EXPECT_EQ(glue_ordoGetMediumLibrary(nullptr, &list, 1, &count), -50);
}

// ---- Input trays ----

// Three trays (aliases 7, 6 and 101 first), with media, extended state, names and a library.
const std::string kTrays =
    "attr 601 2150 u8:3"
    " u8:1 u16:106 str8:Tray1 u8:4 u8:1 u8:7 u8:1 u32:250"
    " u8:2 u16:106 str8:Envelope u8:5 u8:1 u8:6 u8:2 u32:50"
    " u8:3 u16:106 str8:Cassette u8:6 u8:2 u8:101 u8:102 u8:0 u32:500\n";
// The records come in the order tray 3, tray 1, with none for tray 2. They must therefore be
// matched by tray number, and tray 2 must keep its defaults.
const std::string kMediaState =
    "attr 601 2152 u8:0"
    " u8:3 u8:0 u8:9 u8:4 u16:26 u32:2100 u32:2970 u8:0 u8:1 u8:1 u8:0"
    " u8:1 u8:0 u8:8 u8:3 u16:27 u32:1480 u32:2100 u8:0 u8:2 u8:0 u8:0\n";
// The names that the trays with first aliases 7, 6 and 101 are expected to be looked up under, in
// that order.
const std::string kNames =
    "pdl-env TRAY-NAME str8:Plain\npdl-env ENVELOPE-NAME str8:Env\n"
    "pdl-env CASSETTE3-NAME str8:Thick\n";

// The four supported ids switch on the tray, media, extended state and library steps; the medium
// names are asked without an id of their own. Most later steps leave out at least one tray, so the
// test sees both filled fields and defaults.
TEST(OrdoInputTrays, TheFiveStepsFillTheRecords) {
    Printer printer(supports({2150, 2152, 2216, 2356}) + kTrays + kMediaState +
                    "attr 601 2216 u8:0 u8:2 u8:5 u8:6 u16:700\n" + kNames +
                    "element 601 2356 u8:3 u32:42 u16:2 str8:Gloss u8:2 u8:1 u8:2\n");
    List list;
    int32_t count = 0;
    ASSERT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
    ASSERT_EQ(count, 3);
    const ordoInputTrayInfo t1 = list.tray(0), t2 = list.tray(1), t3 = list.tray(2);
    EXPECT_EQ(text(t1.trayName), "Tray1");
    EXPECT_EQ(t1.trayType, 4);
    EXPECT_EQ(t1.orientation, 1);
    EXPECT_EQ(t1.capacity, 250u);
    EXPECT_EQ(t1.mediumType, 8);
    EXPECT_EQ(t1.mediumWidth, 1480u);
    EXPECT_EQ(t1.mediumOrientation, 2);
    EXPECT_EQ(t3.mediumType, 9);
    EXPECT_EQ(t3.mediumSize, 26);
    EXPECT_EQ(t3.mediumHeight, 2970u);
    EXPECT_EQ(t3.mediumLinger, 1);
    EXPECT_EQ(t2.mediumType, 1);  // no record: defaults
    EXPECT_EQ(t2.mediumColor, 255);
    // The extended state has one record, for tray 2, with the values 5, 6 and 700. Tray 1 has none
    // and shows the default of 1 in the third value.
    EXPECT_EQ(t2.exState1, 5);
    EXPECT_EQ(t2.exState3, 700);
    EXPECT_EQ(t1.exState3, 1);
    EXPECT_EQ(text(t1.mediumName), "Plain");
    EXPECT_EQ(text(t2.mediumName), "Env");
    EXPECT_EQ(text(t3.mediumName), "Thick");
    EXPECT_TRUE(printer.asked("pdl-env TRAY-NAME"));
    EXPECT_TRUE(printer.asked("pdl-env ENVELOPE-NAME"));
    EXPECT_TRUE(printer.asked("pdl-env CASSETTE3-NAME"));
    // Only tray 3 has a library entry, so the id of tray 1 stays 0.
    EXPECT_EQ(t3.mediumLibId, 42u);
    EXPECT_EQ(t3.mediumLibKind, 2);
    EXPECT_EQ(text(t3.mediumLibName), "Gloss");
    EXPECT_EQ(t1.mediumLibId, 0u);

    ordoInputTrayInfo info{};
    // The caller states the size of its record before the call. A size that does not fit, such as
    // the 12 further down, is refused with -50.
    info.recordSize = sizeof info;
    // The index is a position in the list counted from 0, not a tray number: index 2 gives the
    // tray numbered 3. Index 3 equals the count and is already out of range.
    ASSERT_EQ(glue_ordoGetInputTrayInfo(printer.control, list.handle, 2, &info), 0);
    EXPECT_EQ(info.trayNumber, 3);
    EXPECT_EQ(info.recordSize, int32_t(sizeof info));
    EXPECT_EQ(glue_ordoGetInputTrayInfo(printer.control, list.handle, 3, &info), -50);
    EXPECT_EQ(glue_ordoGetInputTrayInfo(printer.control, list.handle, -1, &info), -50);
    info.recordSize = 12;
    EXPECT_EQ(glue_ordoGetInputTrayInfo(printer.control, list.handle, 0, &info), -50);
}

TEST(OrdoInputTrays, EdgeCasesOfTheSteps) {
    {  // No tray support: nothing asked.
        Printer printer(supports({2152}) + kTrays);
        List list;
        int32_t count = 5;
        // The support list was read when the printer was opened, so the query can answer without
        // any exchange. It still has to reset the count from 5 to 0.
        EXPECT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(printer.requests(), 0u);
    }
    {  // An unmatched first media record leaves every tray at its media defaults.
        Printer printer(supports({2150, 2152}) + kTrays + kNames +
                        "attr 601 2152 u8:0 u8:9 u8:0 u8:9 u8:4 u16:26 u32:2100 u32:2970 u8:0 "
                        "u8:1 u8:1 u8:0 u8:1 u8:0 u8:8 u8:3 u16:27 u32:1 u32:2 u8:0 u8:2 u8:0 "
                        "u8:0\n");
        List list;
        int32_t count = 0;
        ASSERT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
        // The second media record names tray 1 and is complete, but it is not applied either,
        // since the record for the unknown tray 9 comes before it.
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(list.tray(i).mediumType, 1);
            EXPECT_EQ(list.tray(i).mediumColor, 255);
        }
    }
    {  // Twelve alias bytes: ten kept, orientation and capacity read after the twelfth.
        Printer printer(supports({2150}) +
                        "attr 601 2150 u8:1 u8:1 u16:106 str8:T u8:2 u8:12 hex:"
                        "0102030405060708090A0B0C u8:4 u32:1000\npdl-env CASSETTE1-NAME str8:N\n");
        List list;
        int32_t count = 0;
        ASSERT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
        ASSERT_EQ(count, 1);
        // The alias array keeps values 1 to 10. If the two surplus bytes were not stepped over,
        // the orientation would come out as 11 instead of 4, and the capacity would be wrong too.
        const ordoInputTrayInfo t = list.tray(0);
        EXPECT_EQ(t.alias[0], 1);
        EXPECT_EQ(t.alias[9], 10);
        EXPECT_EQ(t.orientation, 4);
        EXPECT_EQ(t.capacity, 1000u);
        EXPECT_TRUE(printer.asked("pdl-env CASSETTE1-NAME"));
    }
    {  // A name the printer does not hold leaves that tray's name empty; the status is masked.
        Printer printer(supports({2150}) + kTrays + "pdl-env TRAY-NAME str8:Plain\n");
        List list;
        int32_t count = 0;
        // Trays 2 and 3 have no name in this state. The call still gives 0, and the name that was
        // found for tray 1 is kept.
        ASSERT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
        EXPECT_EQ(text(list.tray(0).mediumName), "Plain");
        EXPECT_EQ(text(list.tray(2).mediumName), "");
    }
}

// The entry for tray 2 reads as id 55, a 16-bit 3, a name of 4 bytes, then its parameters. Tray 3
// has no entry at all, which does not make the call fail.
TEST(OrdoInputTrays, BrandLibraryNamesBelongToTheList) {
    Printer printer(supports({2150, 2425}) + kTrays + kNames +
                    "element 601 2425 u8:2 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n"
                    "element 601 2425 u8:1 u32:56 u16:3 u16:0 u16:0 u16:2 u16:1 u16:2\n");
    List list;
    int32_t count = 0;
    ASSERT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), 0);
    const ordoInputTrayInfo t2 = list.tray(1), t1 = list.tray(0);
    EXPECT_EQ(t2.brandForm, 1);
    EXPECT_EQ(t2.mediumLibId, 55u);
    ASSERT_EQ(t2.brandNameLength, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(t2.brandName), 4), "Best");
    EXPECT_EQ(t1.brandForm, 1);
    EXPECT_EQ(t1.mediumLibId, 56u);
    // A name length of 0 gives a null pointer, while the id and the brand form are still filled
    // in.
    EXPECT_EQ(t1.brandName, nullptr);
    ordoInputTrayInfo info{};
    info.recordSize = sizeof info;
    ASSERT_EQ(glue_ordoGetInputTrayInfo(printer.control, list.handle, 1, &info), 0);
    // Both records now hold the same pointer. Only the list may free it, which the destructor of
    // List does; freeing it through the single record as well would be a double free.
    EXPECT_EQ(info.brandName, t2.brandName);  // a view into the list's block
}

// A reply cut inside a record: the tray step fails with 2 and no list; the later steps keep
// the defaults or give 2 with nothing allocated (ASan, LSan).
TEST(OrdoInputTrays, RepliesCutShortFailCleanly) {
    struct Row {
        const char *name;
        std::string state;
        // Result and count are separate expectations because they can disagree: a failure in the
        // library step gives 2 but keeps the three trays already read.
        int32_t result;
        int32_t count;
    };
    const Row rows[] = {
        {"tray step", supports({2150}) + "attr 601 2150 u8:2 u8:1 u16:106 str8:T u8:2 u8:1\n", 2,
         0},
        {"media state",
         supports({2150, 2152}) + kTrays + kNames + "attr 601 2152 u8:0 u8:1 u8:0 u8:8\n", 0, 3},
        {"extended state",
         supports({2150, 2216}) + kTrays + kNames + "attr 601 2216 u8:0 u8:1 u8:5\n", 0, 3},
        {"medium name", supports({2150}) + kTrays + "pdl-env TRAY-NAME u8:200\n", 0, 3},
        {"library",
         supports({2150, 2425}) + kTrays + kNames +
             "element 601 2425 u8:2 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n"
             "element 601 2425 u8:1 u32:56 u16:3 u16:9 text:Cut\n",
         2, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(row.state);
        List list;
        // Starts at a value no row expects, so the row that ends with 0 trays shows that the count
        // was really written.
        int32_t count = -1;
        EXPECT_EQ(glue_ordoGetInputTrayList(printer.control, list.handle, &count), row.result);
        EXPECT_EQ(count, row.count);
        for (int32_t i = 0; i < count; ++i) {
            const ordoInputTrayInfo t = list.tray(i);
            EXPECT_EQ(t.mediumType, 1);
            EXPECT_EQ(t.exState1, 0);
            // In the library row the entry for tray 2 is whole and only the one for tray 1 is cut,
            // yet no tray may be left holding a brand name.
            EXPECT_EQ(t.brandName, nullptr);
            // Only the medium name row contains this text. Its name claims 200 bytes that the
            // reply does not have, so the field must stay empty; the other rows have proper names.
            if (row.state.find("u8:200") != std::string::npos) EXPECT_EQ(t.mediumName[0], 0);
        }
    }
}

// ---- Output bins and finishers ----

const std::string kBins =
    "attr 601 2153 u8:2"
    " u8:1 u16:106 str8:Face-down u8:3 u8:2 u8:11 u8:12 hex:00000000000000000000000000000000 "
    "u32:250"
    " u8:3 u16:106 str8:Tray u8:4 u8:0 hex:00000000000000000000000000000000 u32:100\n";

// The linger reply has a single record, for bin number 3 with the value 7. It must land on the
// second bin in the list, and bin 1 must stay at 0.
TEST(OrdoOutputBins, BinStepAndLingerStep) {
    {
        Printer printer(supports({2153, 2154}) + kBins + "attr 601 2154 u8:0 u8:3 u8:7 u8:0\n");
        List list;
        // The handle will hold bin records, which have no brand names to free.
        list.trays = false;
        int32_t count = 0;
        ASSERT_EQ(glue_ordoGetOutputBinList(printer.control, list.handle, &count), 0);
        ASSERT_EQ(count, 2);
        ordoOutputBinInfo bin{};
        bin.recordSize = sizeof bin;
        ASSERT_EQ(glue_ordoGetOutputBinInfo(printer.control, list.handle, 0, &bin), 0);
        EXPECT_EQ(text(bin.binName), "Face-down");
        EXPECT_EQ(bin.spare, 1);
        EXPECT_EQ(bin.binType, 3);
        EXPECT_EQ(bin.alias[1], 12);
        EXPECT_EQ(bin.capacity, 250u);
        EXPECT_EQ(bin.linger, 0);
        ASSERT_EQ(glue_ordoGetOutputBinInfo(printer.control, list.handle, 1, &bin), 0);
        EXPECT_EQ(bin.binNumber, 3);
        EXPECT_EQ(bin.linger, 7);
        // There are two bins, so index 2 is the first one out of range.
        EXPECT_EQ(glue_ordoGetOutputBinInfo(printer.control, list.handle, 2, &bin), -50);
    }
    {  // Linger support without bin support: nothing asked.
        Printer printer(supports({2154}) + kBins);
        List list;
        list.trays = false;
        int32_t count = 9;
        EXPECT_EQ(glue_ordoGetOutputBinList(printer.control, list.handle, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(printer.requests(), 0u);
    }
}

// Two bins with two finishers each. A finisher has a kind, a code set, a name and a counted list
// of five-byte items, each starting with the value that matters here: bin 1 has kinds 1 and 3, bin
// 3 has kinds 5 and 8.
const std::string kFinishing2 =
    "attr 601 2321 u8:2"
    " u8:1 u8:2 u8:1 u16:106 str8:Staple u8:2 hex:0100000000 hex:1A00000000"
    " u8:3 u16:106 str8:Punch u8:1 hex:0500000000"
    " u8:3 u8:2 u8:5 u16:106 str8:Fold u8:1 hex:0C00000000"
    " u8:8 u16:106 str8:Bind u8:1 hex:1000000000\n";

// Bin 255 stands for all bins together, so its row is the union of the others: 0x48 | 0x05 = 0x4D.
// Bin 2 is not in the reply and gives empty sets with result 0, not an error.
TEST(OrdoFinishers, FinishingListsPerBin) {
    struct Row {
        uint8_t bin;
        uint32_t kinds, staple, punch, folding, binding;
    };
    const Row rows[] = {{3, 0x48, 0, 0, 0x04, 0x01},
                        {1, 0x05, 0x03, 0x04, 0, 0},
                        {255, 0x4D, 0x03, 0x04, 0x04, 0x01},
                        {2, 0, 0, 0, 0, 0}};
    {
        Printer printer(
            supports({2321}) + kFinishing2 +
            "attr 501 2054 u16:3 u8:12 u8:0 u16:0 u8:1 u8:10 u8:0 u16:215 u8:1 u8:14 u8:0 "
            "u16:0 u8:0\n");
        for (const Row &row : rows) {
            SCOPED_TRACE(int(row.bin));
            // Filled with 9 so that an output the call forgets to write does not pass as an empty
            // set.
            uint32_t s[7] = {9, 9, 9, 9, 9, 9, 9};
            ASSERT_EQ(glue_ordoGetFinishingList2(printer.control, row.bin, &s[0], &s[1], &s[2],
                                                 &s[3], &s[4], &s[5], &s[6]),
                      0);
            EXPECT_EQ(s[0], row.kinds);
            EXPECT_EQ(s[1], row.staple);
            EXPECT_EQ(s[2], row.punch);
            EXPECT_EQ(s[4], row.folding);
            EXPECT_EQ(s[6], row.binding);
        }
        uint32_t flags = 0;
        // The three records end in 1, 1 and 0, and the expected mask 0x09 has two bits set, so the
        // last record adds nothing.
        EXPECT_EQ(glue_ordoGetFinishingList(printer.control, &flags), 0);
        EXPECT_EQ(flags, 0x09u);
    }
    // Has the finishing data but no support list. The query must then give 9 and clear the one
    // output it was handed; the other six are null and must be tolerated.
    Printer without(kFinishing2);
    uint32_t kinds = 5;
    EXPECT_EQ(glue_ordoGetFinishingList2(without.control, 255, &kinds, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
              9);
    EXPECT_EQ(kinds, 0u);
}

// Builds one path record: a name, the kind, 16 zero bytes, a first list with the single entry 0,
// then the second list as given. That text must start with its own count, so "u8:1 u8:4" is a list
// holding just 4.
std::string path(uint8_t kind, const std::string &c2) {
    return " u8:1 u16:106 str8:P u8:" + std::to_string(kind) +
           " hex:00000000000000000000000000000000 u8:1 u8:0 " + c2;
}

TEST(OrdoFinishers, PathsUnitsAndCapabilities) {
    {  // Kinds 6 and 10 with the inserter preset: path from the second list, inserter kept.
        Printer printer("attr 601 2163 u8:3" + path(6, "u8:1 u8:4") + path(10, "u8:0") +
                        path(7, "u8:2 u8:8 u8:9") + "\n");
        // The inserter variable is input as well as output: preset to 1 it keeps that value, while
        // preset to 0 it becomes 2 for the same reply.
        uint8_t p = 0, inserter = 1, second = 0;
        ASSERT_EQ(glue_ordoGetFinisherPathInfo(printer.control, &p, &inserter, &second), 0);
        // The 4 comes from the second list of kind 6. The 8 below is the first of the two entries,
        // 8 and 9, of kind 7.
        EXPECT_EQ(p, 4);
        EXPECT_EQ(inserter, 1);
        EXPECT_EQ(second, 8);
        inserter = 0;
        ASSERT_EQ(glue_ordoGetFinisherPathInfo(printer.control, &p, &inserter, &second), 0);
        EXPECT_EQ(inserter, 2);
        uint8_t flag = 0;
        ASSERT_EQ(glue_ordoGetInserterSupport(printer.control, &flag), 0);
        // This reply contains a path of kind 10. The next one does not, and there the flag must go
        // from 1 back to 0.
        EXPECT_EQ(flag, 1);
    }
    {  // An empty second list leaves the path at its default.
        Printer printer("attr 601 2163 u8:2" + path(6, "u8:0") + path(5, "u8:1 u8:3") + "\n");
        uint8_t p = 0, inserter = 0, second = 0;
        ASSERT_EQ(glue_ordoGetFinisherPathInfo(printer.control, &p, &inserter, &second), 0);
        // Kind 6 is present, but its second list has no entry to take, so the result is the
        // default 7 and the call still succeeds.
        EXPECT_EQ(p, 7);
        uint8_t flag = 1;
        ASSERT_EQ(glue_ordoGetInserterSupport(printer.control, &flag), 0);
        EXPECT_EQ(flag, 0);
    }
    {
        Printer printer(
            "attr 601 2297 u8:2 u8:1 u16:106 str8:Stapler u8:4 u8:2 u8:9 u8:9 u8:0"
            " u8:2 u16:106 str8:Folder u8:5 u8:0 u8:0\n"
            "attr 501 2185 u8:3 u8:2 u8:1 u8:1 u8:1 u8:3 u8:1\n"
            "attr 501 2125 u8:3 u8:1 u8:1 u8:5 u8:1 u8:3 u8:0\n"
            "attr 501 2113 u8:1 u8:12 u8:1\n"
            "attr 501 2097 u8:3 u8:1 u8:1 u8:2 u8:1 u8:3 u8:1\n"
            "attr 501 2062 u16:1 u8:34 u8:0 u16:0 u8:1\n");
        uint32_t count = 0;
        ordoFinisherInfo *units = nullptr;
        ASSERT_EQ(glue_ordoGetFinisherInfo2(printer.control, &count, &units), 0);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(units[0].unit, 1);
        EXPECT_EQ(text(units[0].name), "Stapler");
        EXPECT_EQ(units[0].unitType, 4);
        EXPECT_EQ(units[0].binNumber, 2);
        EXPECT_EQ(text(units[1].name), "Folder");
        EXPECT_EQ(units[1].kinds, 0u);
        // The names lie inside the records, so the whole array is one block and a single free is
        // enough.
        std::free(units);
        uint8_t a = 9, b = 9;
        ASSERT_EQ(glue_ordoGetBindingPrintsSupport(printer.control, &a, &b), 0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 1);
        uint32_t partitions = 0;
        ASSERT_EQ(glue_ordoGetOutputPartitionsSupport(printer.control, &partitions), 0);
        // 0x11 has bits 0 and 4 set, which fits the values 1 and 5 of attribute 2125, whose flags
        // are 1. The value 3 has flag 0 and leaves bit 2 clear.
        EXPECT_EQ(partitions, 0x11u);
        uint8_t insert = 0, binder = 0, tab = 0;
        EXPECT_EQ(glue_ordoGetInsertSheetsSupport(printer.control, &insert), 0);
        EXPECT_EQ(glue_ordoGetBinderSheetSupport(printer.control, &binder), 0);
        EXPECT_EQ(glue_ordoGetTabSheetSupport(printer.control, &tab), 0);
        EXPECT_EQ(insert, 1);
        EXPECT_EQ(binder, 1);
        EXPECT_EQ(tab, 1);
    }
    {  // A failed read leaves the outputs cleared and passes its result on.
        Printer printer("");
        uint8_t a = 9, b = 9;
        EXPECT_EQ(glue_ordoGetBindingPrintsSupport(printer.control, &a, &b), 3);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
    }
}

// Every value cut before its end runs short: the decoders answer 2 and leave their outputs.
TEST(OrdoMediaDecoders, EveryCutValueGivesTwoAndChangesNothing) {
    using Bytes = std::vector<uint8_t>;
    // Makes a decoder for one layout. It frees the blocks of the entries after each parse,
    // successful or not, because the same function runs once on the whole value and then on each
    // cut.
    const auto library = [](MediumLayout layout) {
        return [layout](const Bytes &v) {
            std::vector<ordoMediumLibrary> out;
            const int32_t rc = parse_medium_library(v, layout, out);
            free_medium_blocks(out);
            return rc;
        };
    };
    // The decoders differ in their output types, so each row wraps its own in a function that
    // takes the bytes and returns only the result code.
    struct Row {
        const char *name;
        Bytes value;
        std::function<int32_t(const Bytes &)> decode;
    };
    // Each value ends exactly where its layout ends, so that dropping even one byte makes it
    // short. The first two rows show the difference between the layouts: the last two bytes, 1 and
    // 2, are two types of one byte in the first and one type of two bytes in the second.
    const Row rows[] = {
        {"library 0", {0, 1, 0, 0, 0, 7, 0, 2, 1, 'A', 2, 1, 2}, library(MediumLayout::types1)},
        {"library 1", {0, 1, 0, 0, 0, 7, 0, 2, 1, 'A', 1, 1, 2}, library(MediumLayout::types2)},
        {"library brand",
         {0, 1, 0, 0, 0, 7, 0, 2, 0, 1, 'A', 0, 1, 1, 2, 0, 1, 3, 4},
         library(MediumLayout::brand)},
        {"trays",
         {1, 1, 0, 106, 1, 'T', 2, 2, 7, 8, 3, 0, 0, 1, 0},
         [](const Bytes &v) {
             std::vector<ordoInputTrayInfo> out;
             return parse_trays(v, out);
         }},
        {"bins",
         {1, 1, 0, 106, 1, 'B', 2, 1, 7, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0,   0, 0,   0, 0, 0, 0, 0, 0, 1, 0},
         [](const Bytes &v) {
             std::vector<ordoOutputBinInfo> out;
             return parse_bins(v, out);
         }},
        {"finishing list",
         {0, 1, 12, 0, 0, 0, 1},
         [](const Bytes &v) {
             uint32_t f = 0;
             return decode_finishing_list(v, f);
         }},
        {"finishing list 2",
         {1, 1, 1, 1, 0, 106, 1, 'S', 1, 1, 0, 0, 0, 0},
         [](const Bytes &v) {
             FinishingSets s;
             return decode_finishing_list2(v, 255, s);
         }},
        {"paths",
         {1, 1, 0, 106, 1, 'P', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 4},
         [](const Bytes &v) {
             FinisherPaths p;
             return decode_finisher_paths(v, p);
         }},
        {"units",
         {1, 1, 0, 106, 1, 'U', 4, 1, 9, 0},
         [](const Bytes &v) {
             std::vector<ordoFinisherInfo> out;
             return decode_finisher_units(v, out);
         }},
        {"binding prints",
         {2, 2, 1, 3, 1},
         [](const Bytes &v) {
             uint8_t a = 0, b = 0;
             return decode_binding_prints(v, a, b);
         }},
        {"tab sheet",
         {0, 1, 34, 0, 0, 0, 1},
         [](const Bytes &v) {
             uint8_t f = 0;
             return decode_tab_sheet(v, f);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The whole value has to decode first. Otherwise a wrongly built row would give 2 for
        // every cut and prove nothing.
        EXPECT_EQ(row.decode(row.value), 0);
        // Begins with an empty value, which must also give 2, and stops one byte before the full
        // length.
        for (std::size_t cut = 0; cut < row.value.size(); ++cut) {
            // Each cut in a block of its own, so that a read past it shows under ASan.
            const Bytes shorter(row.value.begin(), row.value.begin() + std::ptrdiff_t(cut));
            EXPECT_EQ(row.decode(shorter), 2) << "cut at " << cut;
        }
    }
}

// The name sits behind another string of variable length. In the first row the length 1 at offset
// 3 covers the X, two more bytes follow, and then the length 2 leads to AB. A wrong first length
// therefore moves everything after it.
TEST(OrdoMediaDecoders, MediumNameLiesInsideTheReply) {
    struct Row {
        std::vector<uint8_t> reply;
        bool ok;
        std::string name;
    };
    // After the good row, the name claims one byte too many, then the first string claims 200
    // bytes and points far past the end, and last the reply stops before any length.
    const Row rows[] = {
        {{1, 0, 0xFF, 1, 'X', 0, 0, 2, 'A', 'B'}, true, "AB"},
        {{1, 0, 0xFF, 1, 'X', 0, 0, 3, 'A', 'B'}, false, ""},
        {{1, 0, 0xFF, 200, 'X', 0, 0, 1, 'A'}, false, ""},
        {{1, 0, 0xFF}, false, ""},
    };
    for (const Row &row : rows) {
        // Zeroed for each row, so a refused reply is expected to read as an empty name.
        uint8_t name[34] = {};
        EXPECT_EQ(medium_name_from_reply(row.reply, name), row.ok);
        EXPECT_EQ(text(name), row.name);
    }
    // The first string is empty here, and the name has its full 40 characters, so nothing runs
    // short.
    std::vector<uint8_t> longName = {1, 0, 0xFF, 0, 0, 0, 40};
    longName.resize(longName.size() + 40, 'n');
    uint8_t name[34] = {};
    ASSERT_TRUE(medium_name_from_reply(longName, name));
    // The length byte must be cut along with the text. If it stayed at 40, a reader would run past
    // the 34-byte field.
    EXPECT_EQ(name[0], 32);
}

}  // namespace
}  // namespace zv::ordo::test
