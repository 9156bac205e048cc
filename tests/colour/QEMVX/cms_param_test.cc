// Gathering of the matching parameters over scripted entry tables of levels 1 to 4: each table's
// getters answer from a script the test sets and note which questions were asked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_param.h"
#include "colour/portability/wcl.h"
#include "tests/support/test_util.h"

namespace {

// What the scripted module answers, and what it saw.
struct Script {
    // A plain Script answers 2 for the gamma correction and 0 for the grey type, and the level 2
    // test reads both back from the object.
    uint32_t gammaCorrection = 2, rgbToGray = 0, useColorPrfForMono = 0;
    std::string profileName = "Printer.icc";
    int32_t lutID[2] = {70, 71};  // flag 0, nonzero
    int32_t subObjectCount = 0;
    std::vector<CMSSUBOBJDATA> rules;  // answered by identifier 1, 2, 3 (type 0 = no answer)
    // Release sets the first flag and FreeCMDF the second, so a test can tell which of the two
    // ran.
    bool released = false, freed = false;
    // One entry per name, gamma or table question, in call order. The other getters leave no trace
    // here.
    std::vector<std::string> asked;
    // SetUp fills gamma and Release overwrites it. Of lut the tests compare only the address.
    uint8_t gamma[256], lut[16384];
    int work = 0;
};
// The table entries are plain functions without a context argument, so they reach the running
// test's script through this pointer. SetUp sets it and TearDown clears it.
Script *gScript = nullptr;

// Spoils the gamma table before clearing the work pointer: a slot that had kept the module's
// address would then read 0xDD (221) where the tests expect 255.
void Release(void **work) {
    gScript->released = true;
    std::memset(gScript->gamma, 0xDD, 256);  // a borrowed table would show this
    *work = nullptr;
}
int32_t Setup(void **work, const char *, const char *) {
    *work = &gScript->work;
    return 1;
}
void FreeCMDF(void **) {
    gScript->freed = true;
}
// Level 1 form of the name question: it has no refusal, so even an empty name is copied and
// returned.
char *Name1(void **, const char *, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t, char *name) {
    gScript->asked.push_back("name");
    std::strcpy(name, gScript->profileName.c_str());
    return name;
}
// Answers null without touching the buffer when the scripted name is empty. The option goes into
// the log entry.
char *Name(void **, const char *, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t option, uint32_t,
           char *name) {
    gScript->asked.push_back("name " + std::to_string(option));
    if (gScript->profileName.empty()) return nullptr;
    std::strcpy(name, gScript->profileName.c_str());
    return name;
}
// Logs itself and then goes through Name, so one question leaves two entries, "name2" followed by
// "name" with the option.
char *Name2(void **work, const char *printer, uint16_t pdl, uint32_t dmColor, uint32_t depth,
            uint32_t gross, uint32_t option, uint32_t mono, char *name, void *) {
    gScript->asked.push_back("name2");
    return Name(work, printer, pdl, dmColor, depth, gross, option, mono, name);
}
// Any nonzero flag picks the second number, so 70 in a result shows that the question was asked
// with flag 0.
int32_t LutID(void **, const char *, uint16_t, uint32_t flag) {
    return gScript->lutID[flag != 0];
}
// Hands out the script's own table whatever the level. The level shows only in the log, and the
// caller has to copy the bytes if they must outlive Release.
uint8_t *Gamma2(void **, const char *, uint16_t, uint32_t, uint32_t level) {
    gScript->asked.push_back("gamma " + std::to_string(level));
    return gScript->gamma;
}
// Levels 3 and 4 pass a kind as well. The table is the same one Gamma2 returns, so a test can
// compare addresses to see whether it was borrowed.
uint8_t *Gamma3(void **, const char *, uint16_t, uint32_t, uint32_t level, int kind) {
    gScript->asked.push_back("gamma " + std::to_string(level) + " kind " + std::to_string(kind));
    return gScript->gamma;
}
uint32_t GammaCorrection(void **, const char *, uint16_t) {
    return gScript->gammaCorrection;
}
uint32_t RgbToGray(void **, const char *, uint16_t) {
    return gScript->rgbToGray;
}
uint32_t UseColorPrfForMono(void **, const char *, uint16_t) {
    return gScript->useColorPrfForMono;
}
uint8_t *Lut(void **, const char *, uint16_t, uint32_t, uint32_t, int kind) {
    gScript->asked.push_back("lut kind " + std::to_string(kind));
    return gScript->lut;
}
int32_t SubObjectCount(void **, const char *, uint16_t) {
    return gScript->subObjectCount;
}
// Identifiers count from 1. A refusal returns 0 and leaves the outputs as they were: with the
// rules {}, {}, {0x8201, ...} identifiers 1 and 2 are refused and 3 is answered.
int32_t SubObjectData(void **, const char *, uint16_t, uint32_t index, uint32_t *type,
                      uint32_t *init, uint32_t *ref, uint32_t *t300, uint32_t *t600,
                      uint32_t *t1200, uint32_t *t2400) {
    // Zero has to be refused here, because index is unsigned and index - 1 would wrap round.
    if (index < 1 || index > gScript->rules.size()) return 0;
    const CMSSUBOBJDATA &r = gScript->rules[index - 1];
    if (r.dwSubObjectType == 0) return 0;
    *type = r.dwSubObjectType, *init = r.dwSubObjectInitializeType, *ref = r.dwRefObjectType;
    *t300 = r.dwThreshold300, *t600 = r.dwThreshold600, *t1200 = r.dwThreshold1200;
    *t2400 = r.dwThreshold2400;
    return 1;
}

// Level 1 has no entries for gamma correction, grey type or the mono switch.
constexpr CMS_LEVEL_1 kLevel1 = {Release, Setup, Name1, LutID, Gamma2};
constexpr CMS_LEVEL_2 kLevel2 = {Release, Setup,           Name,      LutID,
                                 Gamma2,  GammaCorrection, RgbToGray, UseColorPrfForMono};
// Levels 3 and 4 run over the same table, so a difference between their results comes from the
// gathering functions and not from the module's answers.
constexpr CMS_LEVEL_N kLevel34 = {
    Release,         Setup,     FreeCMDF,           Name, LutID,          Gamma3,
    GammaCorrection, RgbToGray, UseColorPrfForMono, Lut,  SubObjectCount, SubObjectData,
    Name2,           {}};

// Profiles: the destination folder and the library's own folder each hold "Printer.icc" with
// different bytes, so the mapped bytes tell which path was taken.
class CmsParam : public testing::Test {
protected:
    // Tests also call this after TearDown to get a fresh object halfway through. Only gamma is
    // refilled in the script: its other answers, its flags and the asked log carry over.
    void SetUp() override {
        gScript = &script;
        // A falling ramp, so entry 0 is 255 and differs from the 221 that Release writes.
        for (int v = 0; v < 256; ++v) script.gamma[v] = uint8_t(255 - v);
        zv::test::writeFile(destination.file("Printer.icc"), "destination profile");
        zv::test::writeFile(system.file("Printer.icc"), "system profile");
        zv::test::writeFile(destination.file("src.icc"), "source profile");
        sysFolder = system.path() + "/";
        object = std::make_unique<DRASK_OBJ2>();
        object->dwXJObjVer = kDraskVersion2;
        object->cmmdev.dmColor = 2;
        object->cmmdev.ResolutionY = 600;
        // Differs from the 0, 4 and 6 that the tests expect, so each of those results proves that
        // the field was written.
        object->dwRGBtoGrayType = 3;
        object->lpLutID = &lutIDs;
        object->lpfnVMXGetSysProfilePath = [](char *buffer, uint32_t size) {
            std::snprintf(buffer, size, "%s", sysFolder.c_str());
            return vmxErr(0);
        };
        // Widens the path byte by byte, which is right for ASCII paths only.
        const std::wstring dir(destination.path().begin(), destination.path().end());
        std::wcsncpy(object->wstrDstPrfDir, dir.c_str(), kPathChars - 1);
        std::wcsncpy(object->wstrSrcPrfDir, dir.c_str(), kPathChars - 1);
        for (int k = 0; k < kCmsKinds; ++k) {
            // Eight bytes are the seven characters of the name and its closing zero.
            std::memcpy(object->cmsdata.OBJECT[k].tnl.SourceFname, "src.icc", 8);
            // A slot that receives no table must still point here afterwards. bAllocated stays 0
            // for it, so TearDown does not free the shared table.
            object->obj[k].u.G.Gadr = const_cast<uint8_t *>(Gamm[0]);
        }
    }
    // Gives back what the gathering call left in the object. The framework runs it once more at
    // the end of the test, so a call made inside a test needs a SetUp after it, or the same
    // pointers would be freed twice.
    void TearDown() override {
        for (OBJINFO &slot : object->obj) {
            if (slot.hDstProfile) zrwclUnmapViewOfFile(slot.hDstProfile);
            // Only a copied table belongs to the slot. Otherwise Gadr points at Gamm[0] or at the
            // script's table, neither of which came from the heap.
            if (slot.u.G.bAllocated) zrWclHeapFree(nullptr, 0, slot.u.G.Gadr);
            zrWclHeapFree(nullptr, 0, slot.u.G.lpdt_ColorCache);
        }
        // The second object exists only when there were sub-object rules. Its views go first,
        // because their handles lie in the block freed afterwards.
        if (auto *next = static_cast<DRASK_OBJ *>(object->lpNext)) {
            for (OBJINFO &slot : next->obj) {
                if (slot.hSrcProfile) zrwclUnmapViewOfFile(slot.hSrcProfile);
                if (slot.hDstProfile) zrwclUnmapViewOfFile(slot.hDstProfile);
            }
            zrWclHeapFree(nullptr, 0, next);
        }
        zrWclHeapFree(nullptr, 0, object->lpCmsSubObjInfo);
        gScript = nullptr;
    }
    // Sets the switch and its backup alike, so the result does not depend on which of them the
    // gathering reads.
    void Switches(char sw) {
        for (OBJINFO &slot : object->obj) slot.MatchGamma_sw = slot.MatchGamma_sw_bak = sw;
    }
    // Reads the mapped destination profile as text, by its length because the file has no closing
    // zero.
    static std::string Mapped(const OBJINFO &slot) {
        const vmxMemoryProfile &m = slot.u.M.PDdst.data.memory;
        return m.address == nullptr
                   ? "<none>"
                   : std::string(static_cast<const char *>(m.address), std::size_t(m.length));
    }

    Script script;
    zv::test::TempDir destination{"zvcmsdst"}, system{"zvcmssys"};
    // Static because the path callback in SetUp is a plain function pointer and its lambda can
    // capture nothing.
    static inline std::string sysFolder;
    std::unique_ptr<DRASK_OBJ2> object;
    // Starts at -1, so a number from the module is recognisable as written.
    LUTID lutIDs{-1, -1, -1};
    const char *printer = "Zorvan LBP-C510";
};

// Level 2 is finished with the module when it returns: Release has run, and the object holds
// neither its work nor its release function. Whatever the slots need must have been copied before
// that.
TEST_F(CmsParam, Level2WithoutGreyBlockAnswersZeroAndReleasesAtOnce) {
    Switches(0);
    ASSERT_EQ(cms_GetExternalParamL2(object.get(), printer, 0xD000, &kLevel2), 1);
    EXPECT_EQ(object->dwRGBtoGrayType, 0u) << "the preset 3 is overwritten";
    EXPECT_EQ(object->dwGammaCorrectionType, 2u);
    EXPECT_TRUE(script.released);
    EXPECT_EQ(object->lpfnRelease, nullptr);
    EXPECT_EQ(object->lpCMIwork, nullptr);
    for (const OBJINFO &slot : object->obj) {
        EXPECT_EQ(slot.u.G.bAllocated, 1);
        EXPECT_EQ(slot.u.G.Gadr[0], 255) << "the copy outlives the module's table";
        EXPECT_EQ(slot.swSet, 1);
    }
    EXPECT_EQ(lutIDs.Text, 70);
}

// The log follows the slots in order: 0 and 2 are unmatched and ask for gamma, while slot 1 asks
// for a name.
TEST_F(CmsParam, Level1AsksNamesForMatchedKindsAndGammaForTheOthers) {
    Switches(0);
    object->obj[1].MatchGamma_sw = 1;
    object->cmsdata.OBJECT[2].tnl.GammaLevel = 7;  // out of range: table 0
    ASSERT_EQ(cms_GetExternalParamL1(object.get(), printer, 0xD000, &kLevel1), 1);
    EXPECT_EQ(script.asked, (std::vector<std::string>{"gamma 0", "name", "gamma 0"}));
    EXPECT_EQ(Mapped(object->obj[1]), "destination profile");
    EXPECT_TRUE(script.released);
}

// Slot 0 is the exception in CAD mode 2. In mono it gets a colour cache but keeps Gamm[0] and no
// table, and in colour its profile is left out. Slot 1 is treated as usual in both halves.
TEST_F(CmsParam, CadMode2TextGetsNoTablesInMonoAndNoProfileInColour) {
    object->cmmdev.CADMode = 2;
    object->cmmdev.dmColor = 1;
    Switches(0);
    ASSERT_EQ(cms_GetExternalParamL3(object.get(), printer, 0, &kLevel34), 1);
    EXPECT_NE(object->obj[0].u.G.lpdt_ColorCache, nullptr);
    EXPECT_EQ(object->obj[0].u.G.lpLut, nullptr);
    EXPECT_EQ(object->obj[0].u.G.Gadr, Gamm[0]);
    EXPECT_EQ(object->obj[1].u.G.lpLut, script.lut);
    EXPECT_EQ(object->obj[1].u.G.Gadr, script.gamma) << "borrowed on level 3";
    EXPECT_EQ(object->obj[1].u.G.bAllocated, 0);
    // Level 3 drops the CMDF at once but stores Release for later, since the slots still point
    // into the module's tables.
    EXPECT_TRUE(script.freed);
    EXPECT_FALSE(script.released);
    EXPECT_EQ(object->lpfnRelease, Release);

    TearDown();
    SetUp();
    object->cmmdev.CADMode = 2;
    Switches(1);
    ASSERT_EQ(cms_GetExternalParamL3(object.get(), printer, 0, &kLevel34), 1);
    EXPECT_EQ(Mapped(object->obj[0]), "<none>");
    EXPECT_EQ(Mapped(object->obj[1]), "destination profile");
}

// The same switch value takes opposite paths: level 4 maps a profile and makes no cache, level 3
// makes a cache and maps none.
TEST_F(CmsParam, Level4TakesSwitch2AsProfilesLevel3AsGamma) {
    Switches(2);
    ASSERT_EQ(cms_GetExternalParamL4(object.get(), printer, 0, &kLevel34), 1);
    EXPECT_EQ(Mapped(object->obj[2]), "destination profile");
    EXPECT_EQ(object->obj[2].u.G.lpdt_ColorCache, nullptr);
    TearDown();
    SetUp();
    Switches(2);
    ASSERT_EQ(cms_GetExternalParamL3(object.get(), printer, 0, &kLevel34), 1);
    EXPECT_EQ(Mapped(object->obj[2]), "<none>");
    EXPECT_NE(object->obj[2].u.G.lpdt_ColorCache, nullptr);
}

// Both conditions are needed. The second case takes away the switch and the third the mono mode,
// and each falls back to the destination folder.
TEST_F(CmsParam, SystemProfileFolderOnlyForMonoWithTheSwitch) {
    struct Case {
        int16_t dmColor;
        uint32_t mono;
        const char *want;
    } cases[] = {
        {1, 1, "system profile"}, {1, 0, "destination profile"}, {2, 1, "destination profile"}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        Switches(1);
        object->cmmdev.dmColor = c.dmColor;
        script.useColorPrfForMono = c.mono;
        ASSERT_EQ(cms_GetExternalParamL4(object.get(), printer, 0, &kLevel34), 1);
        EXPECT_EQ(Mapped(object->obj[1]), c.want) << c.dmColor << " " << c.mono;
    }
}

// The module answers 4 and the option carries 6, so the resulting number tells which source was
// used.
TEST_F(CmsParam, SecondGenerationAsksName2AndLevel3TakesTheGreyTypeFromTheOption) {
    Switches(1);
    GRAYCONVINFO grey{1, 6};
    CMSPARAMOPTION option{};
    option.dwVersion = 2;
    option.lpGrayConvInfo = &grey;
    script.rgbToGray = 4;
    ASSERT_EQ(cms_GetExternalParamL3_2(object.get(), printer, 0, &kLevel34, &option), 1);
    EXPECT_EQ(object->dwRGBtoGrayType, 6u);
    // Checked in the first half only, because the log is not cleared by the restart below.
    EXPECT_EQ(script.asked.front(), "name2");
    TearDown();
    SetUp();
    Switches(1);
    ASSERT_EQ(cms_GetExternalParamL4_2(object.get(), printer, 0, &kLevel34, &option), 1);
    EXPECT_EQ(object->dwRGBtoGrayType, 4u) << "level 4 asks the module";
}

// With rules present, the call also builds a rule list and a second object behind lpNext.
// checkSlot picks the slot of that second object to look at.
TEST_F(CmsParam, SubObjectRules) {
    struct Case {
        const char *what;
        int32_t count;
        std::vector<CMSSUBOBJDATA> rules;
        char sw;
        int16_t cadMode;
        int checkSlot;
        const char *wantDestination;
    } cases[] = {
        {"only identifier 3 answers", 3, {{}, {}, {0x8201, 1, 1, 1, 2, 3, 4}}, 0, 0, 1, "<none>"},
        {"other types fill slot 2, later wins",
         2,
         {{0x9000, 1, 0, 0, 0, 0, 0}, {0x9001, 1, 1, 0, 0, 0, 0}},
         1,
         0,
         2,
         "destination profile"},
        {"object 0 under CAD 2 has no profiles",
         1,
         {{0x8101, 1, 0, 0, 0, 0, 0}},
         1,
         2,
         0,
         "<none>"},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        Switches(c.sw);
        object->cmmdev.CADMode = c.cadMode;
        script.subObjectCount = c.count;
        script.rules = c.rules;
        ASSERT_EQ(cms_GetExternalParamL3(object.get(), printer, 0, &kLevel34), 1) << c.what;
        ASSERT_NE(object->lpCmsSubObjInfo, nullptr) << c.what;
        ASSERT_NE(object->lpNext, nullptr) << c.what;
        // This is the count the module gave, not the number of answers: the first case has 3 here
        // although one identifier answered.
        EXPECT_EQ(object->lpCmsSubObjInfo->wSubObjectCount, c.count) << c.what;
        const auto &next = *static_cast<DRASK_OBJ *>(object->lpNext);
        EXPECT_EQ(next.dwXJObjVer, 0u) << "level 3 copies only some fields";
        const OBJINFO &slot = next.obj[c.checkSlot];
        // Compares presence only. The text in wantDestination is not matched against the mapped
        // bytes.
        EXPECT_EQ(slot.hDstProfile == nullptr, std::string(c.wantDestination) == "<none>")
            << c.what;
        // Selected by the case's text, so rewording that case would silently drop these checks.
        // The single answer, from identifier 3, moves up to the first place in the list.
        if (std::string(c.what) == "only identifier 3 answers") {
            EXPECT_EQ(object->lpCmsSubObjInfo->data[0].dwSubObjectType, 0x8201u);
            EXPECT_EQ(object->lpCmsSubObjInfo->data[1].dwSubObjectType, 0u);
            EXPECT_EQ(slot.u.G.bAllocated, 0);
        }
        if (c.sw == 1 && c.cadMode == 0) {
            EXPECT_NE(slot.hSrcProfile, nullptr) << c.what;
            EXPECT_EQ(std::string(static_cast<const char *>(slot.u.M.PDsrc.data.memory.address),
                                  slot.u.M.PDsrc.data.memory.length),
                      "source profile");
        }
        if (c.cadMode == 2) {
            EXPECT_EQ(slot.hSrcProfile, nullptr);
        }
    }
}

// The short name is a fixed field of 14 characters, and a long name, when given, replaces its last
// path component.
TEST(CmsParamPaths, SourcePathsAndTheirLimit) {
    const char shortName[14] = {'s', 'R', 'G', 'B', '.', 'i', 'c', 'c'};
    EXPECT_EQ(zv::cms::SourceProfilePath(L"/p", shortName, L""), L"/p/sRGB.icc");
    // The leading slash is not doubled, and only "b.icc" gives way to the long name.
    const char slashed[14] = {'/', 'a', '/', 'b', '.', 'i', 'c', 'c'};
    EXPECT_EQ(zv::cms::SourceProfilePath(L"/p", slashed, L"long name.icc"), L"/p/a/long name.icc");
    // All 14 places are used and no closing zero follows, so the path must stop at the field's
    // end.
    const char full[14] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'};
    EXPECT_EQ(zv::cms::SourceProfilePath(L"/p", full, nullptr), L"/p/abcdefghijklmn");
    // With the slash and the eight characters of the name this makes 1029 characters, which is
    // refused instead of cut short.
    const std::wstring deep(1020, L'd');
    EXPECT_EQ(zv::cms::SourceProfilePath(deep.c_str(), shortName, L""), std::nullopt);
}

}  // namespace
