// The installed colour-data module as the colour engines reach it: loaded by bare name through
// the colour engine library's portability layer from the Libs folder, its two entry points bound
// by name, and its entry tables in the slot order the engines declare. Runs inside the sandbox.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/library.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Reaches the module only through function pointers found by name, so the installed libraries
// under kLibs are what is tested, not code linked into the test. LoadedModule opens the engine
// library, has it load the module and hands out entry points. Two tests write a fixture file to a
// temporary folder and compare the module's answers with the values put in. The other two compare
// the exported names and the functions in the entry tables with expected lists. The signatures are
// declared here by hand, so the compiler cannot notice when the module's own differ.
const std::string kLibs = "/usr/lib/Zorvan/CUPS_QLMR/Libs";
const std::string kModule = kLibs + "/libzvlumocmr.so";

// Left incomplete on purpose of use: the test only passes the pointer back to the engine library
// and cannot look inside it.
struct WclHandle;
using LevelInfoFn = int32_t (*)(const char *, uint16_t, uint32_t, const char *);
using EntryPointFn = void *(*)(uint32_t, int32_t);

// The colour engine library and the module it loaded, as an engine holds them.
class LoadedModule {
public:
    // A constructor cannot report failure to the test, so each failed step returns with module_
    // still null. Tests must therefore check ok() before they use Entry.
    LoadedModule() {
        engine_ = base::Library::Open((kLibs + "/libzrepcmqlm.so").c_str());
        if (!engine_) return;
        if (!engine_.Bind("zrWclLoadLibrary", load_) ||
            !engine_.Bind("zrWclGetProcAddress", entry_) ||
            !engine_.Bind("zrWclFreeLibrary", free_))
            return;
        module_ = load_("libzvlumocmr.so");
    }
    ~LoadedModule() {
        // A non-null module_ means that all three functions were bound, so free_ can be called.
        // This body runs before engine_ is destroyed, while the library that holds free_ is still
        // open.
        if (module_ != nullptr) free_(module_);
    }
    // Gives null both when the module did not load and when the name is not exported. Pointers
    // from here must not be used after this object is gone, since its destructor frees the module.
    void *Entry(const char *name) const { return module_ ? entry_(module_, name) : nullptr; }
    bool ok() const { return module_ != nullptr; }

private:
    base::Library engine_;
    WclHandle *(*load_)(const char *) = nullptr;
    void *(*entry_)(WclHandle *, const char *) = nullptr;
    int (*free_)(WclHandle *) = nullptr;
    WclHandle *module_ = nullptr;
};

TEST(ColourDataModule, LoadsByBareNameAndAnswersALevelFromAFixture) {
    LoadedModule module;
    ASSERT_TRUE(module.ok()) << base::Library::LastError();
    auto level = reinterpret_cast<LevelInfoFn>(module.Entry("CMI_GetLevelInfo"));
    auto entry = reinterpret_cast<EntryPointFn>(module.Entry("CMI_GetEntryPoint"));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(entry, nullptr);

    TempDir dir("zvcmi");
    CmdfFile cmdf;
    // The fixture lists level 3 for kind 1 and level 8 for kind 2, which are the two answers
    // expected below.
    cmdf.Add(PrinterTable({{"Zorvan LBP-C510", 1}})).Add(DataTables({{{1, 3, 1}, {2, 8, 1}}}));
    const Bytes bytes = cmdf.Build();
    writeFile(dir.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(level("Zorvan LBP-C510", 0xD000, 1, dir.path().c_str()), 3);
    EXPECT_EQ(level("Zorvan LBP-C510", 0xD000, 2, dir.path().c_str()), 8);
    EXPECT_NE(entry(1, 3), nullptr);
    // The module's own portability layer and reader stay inside it.
    EXPECT_EQ(module.Entry("zrwclGlobalAlloc"), nullptr);
    EXPECT_EQ(module.Entry("ke_CMDFIF_LoadFile"), nullptr);
}

TEST(ColourDataModule, AnswersALevelThreeDitherDescriptionFromADataFolder) {
    LoadedModule module;
    ASSERT_TRUE(module.ok()) << base::Library::LastError();
    auto entry = reinterpret_cast<EntryPointFn>(module.Entry("CMI_GetEntryPoint"));
    ASSERT_NE(entry, nullptr);
    using SetupFn = int32_t (*)(void **, const char *, const char *);
    using ReleaseFn = void (*)(void **);
    using DitherFn =
        void *(*)(void **, const char *, uint16_t, void *, int16_t, int16_t, int16_t, int16_t);
    // The table is read as a plain array of pointers. The indexes follow the kind 1, level 3 row
    // in EntryTablesHoldTheirFunctionsInSlotOrder: 0 is Release, 1 is Setup and 3 is
    // HT_GetDitherInfoL3, with FreeCMDF between them. A change of slot order must be made in both
    // places.
    auto *slots = static_cast<void *const *>(entry(1, 3));
    ASSERT_NE(slots, nullptr);
    auto release = reinterpret_cast<ReleaseFn>(slots[0]);
    auto setup = reinterpret_cast<SetupFn>(slots[1]);
    auto dither = reinterpret_cast<DitherFn>(slots[3]);

    TempDir dir("zvcmi");
    const Bytes matrix = {10, 20, 30, 40};
    const Bytes bytes =
        HtFile("Zorvan LBP-C510", 3, {HtDither(0x01030102, 3, 1, 2, {1, 2, 2}, 8, matrix)});
    writeFile(dir.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
    void *work = nullptr;
    ASSERT_EQ(setup(&work, "Zorvan LBP-C510", dir.path().c_str()), 1);
    // Version 3: version, colour count, width, height, depth, angle, input bits, matrix.
    struct {
        // Seven words take 28 bytes, so on a 64-bit platform the compiler adds four bytes of
        // padding and the matrix pointer sits at offset 32.
        uint32_t words[7];
        const uint8_t *matrix;
        uint8_t spare[128];
    } description{};
    // On success the call returns the caller's own buffer, so the address is compared as well as
    // the contents.
    ASSERT_EQ(dither(&work, "Zorvan LBP-C510", 0xD000, &description, 0, 0, 9, 1), &description);
    const uint32_t expected[] = {3, 1, 2, 2, 1, 3, 8};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), description.words));
    // The description holds a pointer to the matrix, not its bytes, so the four values of the 2 by
    // 2 matrix are compared before release runs.
    EXPECT_EQ(Bytes(description.matrix, description.matrix + 4), matrix);
    release(&work);
    EXPECT_EQ(work, nullptr);
}

// The two sets of names must be equal, so an extra export fails just as a missing one does. Adding
// or removing an export means changing the list too.
TEST(ColourDataModule, ExportsExactlyItsList) {
    EXPECT_EQ(definedDynamicNames(kModule),
              listedExports(ZV_SOURCE_DIR "/colourdata/libzvlumocmr.exports"));
}

// A slot's expected function; getters not built yet leave their slot null, reserved slots
// ("") are always null.
struct Slot {
    std::string name;
    bool required;
};
Slot Fixed(const char *name) {
    return {name, true};
}
Slot Getter(const char *name) {
    return {name, false};
}
Slot Reserved() {
    return {"", false};
}

// Builds the six slots that levels 6 to 10 share; the caller appends three more. The temporary
// strings live until the whole return expression ends, and Slot keeps its own copy of each name.
std::vector<Slot> ColourTableSlots(const std::string &n) {
    return {Fixed(("CTL" + n + "_Release").c_str()),
            Fixed(("CTL" + n + "_Setup").c_str()),
            Fixed(("CTL" + n + "_FreeCMDF").c_str()),
            Getter(("CT_GetParameterL" + n).c_str()),
            Getter(("CTL" + n + "_GetSubObjectCount").c_str()),
            Getter(("CTL" + n + "_GetSubObjectData").c_str())};
}

std::vector<Slot> MatchingSlots(const std::string &n) {
    std::vector<Slot> slots = {Fixed(("CMSL" + n + "_Release").c_str()),
                               Fixed(("CMSL" + n + "_Setup").c_str())};
    // Level 2 has no FreeCMDF slot, so its getters sit one place earlier: GetProfileName is slot 2
    // there and slot 3 at levels 3 and 4. Level 2 ends up with 8 slots, the others with 15.
    if (n != "2") slots.push_back(Fixed(("CMSL" + n + "_FreeCMDF").c_str()));
    for (const char *getter : {"GetProfileName", "GetLutID", "GetGammaTable", "GetGammaCorrection",
                               "GetRGBtoGray", "GetUseColorPrfForMono"}) {
        slots.push_back(Getter(("CMSL" + n + "_" + getter).c_str()));
    }
    if (n == "2") return slots;
    for (const char *getter :
         {"GetLut", "GetSubObjectCount", "GetSubObjectData", "GetProfileName2"}) {
        slots.push_back(Getter(("CMSL" + n + "_" + getter).c_str()));
    }
    slots.push_back(Reserved());
    slots.push_back(Reserved());
    return slots;
}

TEST(ColourDataModule, EntryTablesHoldTheirFunctionsInSlotOrder) {
    LoadedModule module;
    ASSERT_TRUE(module.ok()) << base::Library::LastError();
    auto entry = reinterpret_cast<EntryPointFn>(module.Entry("CMI_GetEntryPoint"));
    ASSERT_NE(entry, nullptr);

    struct Table {
        uint32_t kind;
        int32_t level;
        std::vector<Slot> slots;
    };
    std::vector<Table> tables = {
        {1,
         2,
         {Fixed("HTL2_Release"), Fixed("HTL2_Setup"), Fixed("HT_GetDitherInfo"),
          Fixed("HT_GetTbicTable")}},
        {1,
         3,
         {Fixed("HTL3_Release"), Fixed("HTL3_Setup"), Fixed("HTL3_FreeCMDF"),
          Fixed("HT_GetDitherInfoL3"), Fixed("HTL3_GetSubObjectCount"),
          Fixed("HTL3_GetSubObjectData"), Fixed("HT_GetTbicTableL3"), Fixed("HTL3_GetEdgeFlag"),
          Fixed("HT_GetEdgeDitherInfoL3")}},
    };
    for (int level = 6; level <= 9; ++level) {
        std::vector<Slot> slots = ColourTableSlots(std::to_string(level));
        slots.insert(slots.end(), {Reserved(), Reserved(), Reserved()});
        tables.push_back({2, level, slots});
    }
    std::vector<Slot> ct10 = ColourTableSlots("10");
    // Level 10 uses two of the three places that levels 6 to 9 keep reserved, so both kinds of
    // table have nine slots.
    ct10.insert(ct10.end(),
                {Getter("CTL10_GetEdgeFlag"), Getter("CT_GetEdgeParameterL10"), Reserved()});
    tables.push_back({2, 10, ct10});
    for (int level = 2; level <= 4; ++level) {
        tables.push_back({3, level, MatchingSlots(std::to_string(level))});
    }

    for (const Table &table : tables) {
        SCOPED_TRACE("kind " + std::to_string(table.kind) + " level " +
                     std::to_string(table.level));
        auto *slots = static_cast<void *const *>(entry(table.kind, table.level));
        ASSERT_NE(slots, nullptr);
        // Nothing in a table marks its end, so the expected list alone limits the reading. A list
        // longer than the real table would read past it.
        for (std::size_t i = 0; i < table.slots.size(); ++i) {
            const Slot &expected = table.slots[i];
            SCOPED_TRACE("slot " + std::to_string(i) + " " + expected.name);
            // A null slot passes for getters and reserved places only; a required function must be
            // there.
            if (slots[i] == nullptr) {
                EXPECT_FALSE(expected.required);
                continue;
            }
            ASSERT_FALSE(expected.name.empty()) << "a reserved slot is set";
            Dl_info info{};
            // dladdr looks for the exported symbol that covers an address, so this works only for
            // functions the module exports.
            ASSERT_NE(dladdr(slots[i], &info), 0);
            ASSERT_NE(info.dli_sname, nullptr);
            EXPECT_EQ(std::string(info.dli_sname), expected.name);
            // The symbol must start exactly at the slot's address; a matching name alone could
            // come from an address inside the function.
            EXPECT_EQ(info.dli_saddr, slots[i]);
        }
    }
}

}  // namespace
}  // namespace zv::test
