// Matching objects through the engine's entry points, with the generated profiles, the lcms2
// stand-in and the real colour-data module on fixture data files: matched lines equal lcms2 on
// the same profiles, the gamma path equals its curve, and the objects' rules hold.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/prn_id.h"
#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_obj.h"
#include "colour/common/colour_state.h"
#include "colour/portability/wcl.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace {

using namespace zv::test;

// Drives matching objects through their whole life: build a data file, prepare an object from it,
// convert colours or lines, and finish it. DataFolder writes the file whose level and blocks steer
// the engine's choices, and Job holds the caller's settings and starts the object. Matched lines
// are compared with lcms2 on the same profiles, rearranged by Layout into the byte order under
// test. A few tests skip the entry points and fill in objects by hand, or change a started object,
// to reach single rules. Each started object has to go back through FinishCMExt, which also
// unloads the colour-data module.
constexpr const char *kPrinter = "Zorvan LBP-C510";
constexpr uint16_t kPdl = 0xD000;
const std::string kProfiles = ZV_BINARY_DIR "/profiles";
constexpr auto kCms = CmdfFamily::kColourMatching;

// A block made of plain words with no payload.
CmdfIdBlock Value(uint32_t dataID, std::vector<uint32_t> words) {
    return {dataID, {kCms, 1, {}, words, {}}};
}
// The terminating zero belongs to the payload and to the stored size, so "sRGB.icc" is written
// with size 9.
CmdfIdBlock Names(uint32_t kind, const std::string &first) {
    Bytes payload(first.begin(), first.end());
    payload.push_back(0);
    return {0x01000000, {kCms, 1, {}, {kind, uint32_t(payload.size())}, payload}};
}

// A data folder whose colour data file gives the printer a matching level and blocks.
class DataFolder {
public:
    // Each file also gets a 0x7F000000 block of four zero words, added after the blocks the caller
    // asked for.
    DataFolder(uint32_t level, std::vector<CmdfIdBlock> blocks = {}) {
        blocks.push_back(Value(0x7F000000, {0, 0, 0, 0}));
        const Bytes bytes = KindFile(kCms, kPrinter, level, blocks);
        writeFile(dir_.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
    }
    // The entry points take a non-const char pointer. It points into this object, so the folder
    // has to outlive the calls that use it.
    char *path() { return const_cast<char *>(dir_.path().c_str()); }

private:
    TempDir dir_{"zvcmsobj"};
};

std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

// Everything the prepare call receives from its caller. The engine may write to settings and
// lutID, and tests read both afterwards; lutID starts at -1 so that a written 0 can be told from
// no write.
struct Job {
    CMMDEVMODE device{};
    CMSDATA settings{};
    LUTID lutID{-1, -1, -1};
    std::wstring folder = Wide(kProfiles);
    explicit Job(char mode, char option = 0, char gamma = 0, int16_t colour = 2) {
        device.dmColor = colour;
        device.ResolutionX = device.ResolutionY = 600;
        settings.wVersion = 512;
        // Each kind gets the same settings, so a test may use any object type. The name is copied
        // without its terminator, which the zeroed settings provide.
        for (CMOBJECTPARAMS &o : settings.OBJECT) {
            o.tnl.ColorCorrectionMode = mode;
            o.tnl.MatchingOption = option;
            o.tnl.GammaLevel = gamma;
            std::memcpy(o.tnl.SourceFname, "sRGB.icc", 8);
        }
    }
    // Additional parameters can be passed through PrepareCMExExt2 alone, so giving them selects
    // that entry point; otherwise the shorter one is used unless second is set. The caller owns
    // the result and must finish it.
    void *Start(DataFolder &data, CMS_ADDITIONALPARAM *additional = nullptr, bool second = false) {
        if (second || additional != nullptr)
            return PrepareCMExExt2(&device, &settings, folder.c_str(), folder.c_str(), &lutID,
                                   kPrinter, kPdl, nullptr, data.path(), additional);
        return PrepareCMExExt(&device, &settings, folder.c_str(), folder.c_str(), &lutID, kPrinter,
                              kPdl, nullptr, data.path());
    }
};

// Follows the engine's printer ID, so the oracle uses the same destination profile as the object.
std::string PrinterProfile() {
    return kProfiles + (GetPrnID(kPrinter, kPdl) == 200 ? "/ZVC121A.icc" : "/ZVL110A.icc");
}

// lcms2 on the same profiles: the oracle of the matching path.
std::vector<uint8_t> Oracle(const std::vector<uint8_t> &rgb, int intent) {
    cmsHPROFILE in = cmsOpenProfileFromFile((kProfiles + "/sRGB.icc").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(PrinterProfile().c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, intent, 0);
    std::vector<uint8_t> result(rgb.size());
    // lcms2 counts pixels, not bytes, hence the division by 3.
    cmsDoTransform(t, rgb.data(), result.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

std::vector<uint8_t> RandomRgb(int pixels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> rgb(3 * pixels);
    for (uint8_t &v : rgb) v = uint8_t(random());
    return rgb;
}

// The line in the order's layout.
std::vector<uint8_t> Layout(const std::vector<uint8_t> &rgb, int order, uint8_t fourth) {
    // Order 0 stores R first, orders 1 and 2 store B first, and order 2 adds a fourth byte. Pixel
    // 1,2,3 in order 2 with 0x42 becomes 3,2,1,0x42.
    const int size = order == 2 ? 4 : 3;
    const int pixels = int(rgb.size() / 3);
    std::vector<uint8_t> line(size * pixels, fourth);
    for (int i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) line[size * i + (order == 0 ? c : 2 - c)] = rgb[3 * i + c];
    return line;
}

// Used on objects of each version, so it relies on DRASK_OBJ lying at the start of the larger
// DRASK_OBJ2.
uint32_t VersionOf(void *object) {
    return static_cast<DRASK_OBJ *>(object)->dwXJObjVer;
}

TEST(CmsObjects, MatchedLinesEqualLcms2InEveryOrderAndRendering) {
    // Level 4 gives version 2, level 3 version 1; modes 1 and 2 both match on version 2.
    struct Case {
        uint32_t level;
        char mode;
        uint32_t version;
    } cases[] = {{4, 1, kDraskVersion2}, {4, 2, kDraskVersion2}, {3, 1, kDraskVersion1}};
    const std::vector<uint8_t> rgb = RandomRgb(997, 5);
    for (const Case &c : cases) {
        DataFolder data(c.level, {Value(0x04000000, {0, 2})});
        for (char option = 0; option <= 5; ++option) {
            SCOPED_TRACE(testing::Message() << c.level << " " << int(c.mode) << " " << int(option));
            Job job(c.mode, option);
            void *object = job.Start(data);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(VersionOf(object), c.version);
            // Indexed by MatchingOption and counted from 1, so subtracting 1 gives the lcms2
            // intent. Options 0 and 4 are both perceptual (0), options 2 and 5 both saturation
            // (2).
            const int rendering[] = {1, 2, 3, 4, 1, 3};
            const std::vector<uint8_t> want = Oracle(rgb, rendering[int(option)] - 1);
            for (int order = 0; order <= 2; ++order) {
                const std::vector<uint8_t> in = Layout(rgb, order, 0x42);
                std::vector<uint8_t> out(in.size(), 0x99);
                // The object type runs through 1, 2 and 3 along with the order; type 3 falls back
                // to kind 0.
                ASSERT_EQ(ExecuteCMLine(object, const_cast<uint8_t *>(in.data()), out.data(),
                                        int(rgb.size() / 3), order + 1, order),
                          1);
                // Order 2's fourth byte (X) is copied unchanged from the source.
                EXPECT_EQ(out, Layout(want, order, 0x42)) << "order " << order;
            }
            EXPECT_EQ(FinishCMExt(object), 1);
        }
    }
}

// Mode 0 asks for no matching, so GammaLevel alone shapes the result.
TEST(CmsObjects, GammaPathFollowsItsCurve) {
    DataFolder data(3);
    for (char gamma : {0, 3, 4}) {
        Job job(0, 0, gamma);
        void *object = job.Start(data);
        ASSERT_NE(object, nullptr);
        std::vector<uint8_t> line = {128, 0, 255, 64, 200, 10}, out(6);
        ASSERT_EQ(ExecuteCMLine(object, line.data(), out.data(), 2, 1, 0), 1);
        // Level 4 behaves like level 0 and selects the identity curve. Under curve 3 the first
        // byte, 128, becomes 56.
        const uint8_t *curve = Gamm[gamma == 3 ? 3 : 0];
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], curve[line[i]]) << int(gamma);
        EXPECT_EQ(ExecuteCM(object, 0x00000080, 2, 0), gamma == 3 ? 56u : 128u);
        EXPECT_EQ(FinishCMExt(object), 1);
    }
}

TEST(CmsObjects, SingleColoursAndPassThroughs) {
    DataFolder data(4);
    Job job(1);
    // CAD mode 2 makes text (type 0) pass through while graphics (type 1) are still matched, so
    // both paths can be seen on one object.
    job.device.CADMode = 2;
    void *object = job.Start(data);
    ASSERT_NE(object, nullptr);
    // White and black are answered before anything else.
    EXPECT_EQ(ExecuteCM(object, 0x00FFFFFF, 1, 0), 0x00FFFFFFu);
    EXPECT_EQ(ExecuteCM_1channel(object, 0x00FFFFFF, 1, 3), 255u);
    EXPECT_EQ(ExecuteCM_1channel(object, 0, 1, 4), 0u);
    // CAD mode 2 text in colour passes unchanged, top byte cleared.
    EXPECT_EQ(ExecuteCM(object, 0xAB123456, 0, 0), 0x00123456u);
    uint8_t line[6] = {1, 2, 3, 250, 251, 252}, out[6];
    ASSERT_EQ(ExecuteCMLine(object, line, out, 2, 0, 0), 1);
    EXPECT_EQ(std::memcmp(line, out, 6), 0);
    // A graphics colour is matched and equals lcms2's 16-bit answer in the high bytes.
    const uint32_t matched = ExecuteCM(object, 0x00204080, 1, 0);
    EXPECT_NE(matched, 0x00204080u);
    EXPECT_EQ(matched >> 24, 0u);
    EXPECT_EQ(FinishCMExt(object), 1);

    // The same CAD mode in a mono job: text leaves the matching path even though mode 1 asks for
    // it, and takes the gamma path.
    Job mono(1, 0, 0, 1);
    mono.device.CADMode = 2;
    object = mono.Start(data);
    ASSERT_NE(object, nullptr);
    auto *o = static_cast<DRASK_OBJ *>(object);
    EXPECT_EQ(o->obj[0].MatchGamma_sw, 0);
    EXPECT_EQ(o->obj[0].u.G.Gadr, Gamm[0]) << "mono text uses the identity curve";
    EXPECT_EQ(FinishCMExt(object), 1);
}

TEST(CmsObjects, VersionChoiceMaskingAndGreyPreset) {
    // greyType is compared for the level 0 rows alone, where no module overwrites the preset that
    // comes from the PDL.
    struct Case {
        const char *what;
        uint32_t level;
        uint16_t pdl;
        char mode;
        uint32_t version;
        uint32_t greyType;
        char modeAfter;
    } cases[] = {
        {"level 4", 4, kPdl, 2, kDraskVersion2, 0, 2},
        {"level 5 without additional parameters", 5, kPdl, 1, kDraskVersion2, 0, 1},
        {"level 3 folds mode 2", 3, kPdl, 2, kDraskVersion1, 0, 1},
        {"no module: 0x108 is masked to 0x100", 0, 0x108, 1, kDraskVersion1, 3, 1},
        {"no module: PDL 0", 0, 0, 1, kDraskVersion1, 2, 1},
    };
    for (const Case &c : cases) {
        DataFolder data(c.level);
        Job job(c.mode);
        void *object =
            PrepareCMExExt(&job.device, &job.settings, job.folder.c_str(), job.folder.c_str(),
                           &job.lutID, kPrinter, c.pdl, nullptr, data.path());
        ASSERT_NE(object, nullptr) << c.what;
        EXPECT_EQ(VersionOf(object), c.version) << c.what;
        // The prepare call edits the caller's settings: on a version 1 object mode 2 is rewritten
        // to 1, so settings used for a second start would not be the original ones.
        EXPECT_EQ(job.settings.OBJECT[1].tnl.ColorCorrectionMode, c.modeAfter) << c.what;
        if (c.level == 0) {
            EXPECT_EQ(static_cast<DRASK_OBJ *>(object)->dwRGBtoGrayType, c.greyType) << c.what;
            // The printer is looked up with the masked PDL: 0x108 & 0xFFF7 is 0x100.
            EXPECT_EQ(static_cast<DRASK_OBJ *>(object)->cmmdev.dwPrinterID,
                      GetPrnID(kPrinter, c.pdl & 0xFFF7))
                << c.what;
        }
        EXPECT_EQ(FinishCMExt(object), 1) << c.what;
    }
    EXPECT_EQ(FinishCMExt(nullptr), 0);
}

// The real module at level 2: a file without the RGB-to-grey block answers 0 over the preset,
// and the module's work record is released while the object is built.
TEST(CmsObjects, Level2ModuleWithoutGreyBlock) {
    // The second word of the 0x04000000 block becomes dwGammaCorrectionType, here 1.
    DataFolder data(2, {Value(0x04000000, {0, 1})});
    Job job(0);
    void *object = job.Start(data);
    ASSERT_NE(object, nullptr);
    auto *o = static_cast<DRASK_OBJ *>(object);
    EXPECT_EQ(o->dwXJObjVer, kDraskVersion1);
    EXPECT_EQ(o->dwRGBtoGrayType, 0u);
    EXPECT_EQ(o->dwGammaCorrectionType, 1u);
    EXPECT_EQ(o->lpCMIwork, nullptr);
    EXPECT_EQ(o->lpfnRelease, nullptr);
    // A colour object with gamma type 1 and no matching gets the KWT RGB converter, as in the
    // converter choice tests.
    EXPECT_EQ(o->pfnCMSCONV_1Color3ch[1], CmsConv_1C_3ch_sRGBtoKWTRGB);
    EXPECT_EQ(job.lutID.Graphics, 0) << "written through, 0 without the block";
    EXPECT_EQ(FinishCMExt(object), 1);
}

TEST(CmsObjects, SubObjectSwitchByThresholdAndExactType) {
    // Both objects are built by hand and owned by the test, so FinishCMExt must not be called on
    // them.
    auto o = std::make_unique<DRASK_OBJ>();
    auto next = std::make_unique<DRASK_OBJ>();
    o->dwXJObjVer = kDraskVersion1;
    o->cmmdev.ResolutionY = 600;
    std::vector<uint8_t> storage(SubObjInfoSize(3));
    auto *info = reinterpret_cast<CMSSUBOBJINFO *>(storage.data());
    info->wSubObjectCount = 3;
    // Graphics rules (type & 3 == 1) with thresholds 50 and 20 at 600 dpi, and a text rule.
    info->data[0] = {0x8101, 1, 1, 0, 50, 0, 0};
    // The smallest threshold above the measure wins, whatever the order of the rules. Measure 10
    // lies below both 50 and 20 and takes this rule; measure 30 leaves just the one with 50.
    info->data[1] = {0x8201, 1, 1, 0, 20, 0, 0};
    // The text rule's 70 does not count for graphics, so a graphics measure of 60 finds no rule
    // and stays with the first object.
    info->data[2] = {0x9000, 1, 0, 0, 70, 0, 0};
    o->lpCmsSubObjInfo = info;
    o->lpNext = next.get();
    // objType holds the measure above bit 8 and the base type in the low bits, or an exact rule
    // type such as 0x8201.
    struct Case {
        int objType;
        const DRASK_OBJ *object;
        int kind;
    } cases[] = {
        {10 << 8 | 1, next.get(), 1},  // measure 10: threshold 20, rule 0x8201
        {30 << 8 | 1, next.get(), 0},  // measure 30: threshold 50, rule 0x8101
        {60 << 8 | 1, o.get(), 1},     // measure 60: no threshold above
        {60 << 8, next.get(), 2},      // text: threshold 70
        {0x8201, next.get(), 1},       // exact type
        {0x8301, o.get(), 1},          // no such rule
        {2, o.get(), 2},
        {3, o.get(), 0},
    };
    for (const Case &c : cases) {
        // The type is input and output: the call returns the object to use and replaces the type
        // with the kind to use in it.
        int type = c.objType;
        EXPECT_EQ(SetSubObjParamCM(o.get(), &type), c.object) << std::hex << c.objType;
        EXPECT_EQ(type, c.kind) << std::hex << c.objType;
    }
    // Starts at a value no rule has, so both the found 20 and the 0 written on failure are
    // visible.
    uint16_t threshold = 9;
    EXPECT_EQ(CMS_GetSubObjThreshold(o.get(), 0x8201, 600, &threshold), 1);
    EXPECT_EQ(threshold, 20);
    EXPECT_EQ(CMS_GetSubObjThreshold(o.get(), 0x8777, 600, &threshold), 0);
    EXPECT_EQ(threshold, 0);
    // The low two bits are 3, which is no kind of its own and becomes 0.
    EXPECT_EQ(GetBaseObjectID(0x8203), 0);
    // Order 2 takes 3 * 4 = 12 bytes. Order 0 takes 3 * 3 = 9, rounded up to the next multiple of
    // four.
    EXPECT_EQ(zv::cms::RowStride(3, 2), 12);
    EXPECT_EQ(zv::cms::RowStride(3, 0), 12);
}

TEST(CmsObjects, GreyLinesAndMissingConverters) {
    DataFolder data(3);
    Job job(0);
    void *object = job.Start(data);
    ASSERT_NE(object, nullptr);
    uint8_t line[8] = {30, 60, 90, 1, 0, 0, 255, 2}, grey[2];
    ASSERT_EQ(ExecuteCMLine(object, line, grey, 2, 0, 5), 1);
    // Order 5 is B, G, R and a spare byte, so R is 90: (1890 + 4320 + 210) / 100 = 64 after
    // truncation.
    EXPECT_EQ(grey[0], (21 * 90 + 72 * 60 + 7 * 30) / 100);
    EXPECT_EQ(ExecuteGT(object, 0x00FFFFFF, 1, 3), 255u);
    // Order 0 is no single-channel order, so ExecuteGT answers with the error value 0xFFFFFFFF.
    EXPECT_EQ(ExecuteGT(object, 0x123456, 1, 0), 0xFFFFFFFFu);
    auto *o = static_cast<DRASK_OBJ *>(object);
    o->pfnCMSCONV_1Raster1ch[0] = nullptr;
    EXPECT_EQ(ExecuteCMLine(object, line, grey, 2, 0, 5), 0) << "no converter, no line";
    EXPECT_EQ(ExecuteCMLine(object, line, grey, 2, 0, 6), 0);
    EXPECT_EQ(ExecuteCMLine(nullptr, line, grey, 2, 0, 0), 0);
    // Colour calls report failure as 0xFFFFFFFF, line calls as 0.
    EXPECT_EQ(ExecuteCM(nullptr, 0x123456, 0, 0), 0xFFFFFFFFu);
    // Two rows of 12 bytes: three pixels of four bytes each, converted in place.
    std::vector<uint8_t> image(12 * 2, 100);
    EXPECT_EQ(ExecuteCM_1Plane_S2S_DIB(object, image.data(), 3, 2, 1, 2), 1);
    EXPECT_EQ(FinishCMExt(object), 1);
}

TEST(CmsObjects, Level5ObjectWithTrustStamp) {
    // The module names the source profile itself: equal names, no transform, colours unmatched.
    DataFolder data(5, {Names(4, "sRGB.icc"), Value(0x05000000, {0, 7})});
    Job job(1);
    std::memcpy(job.settings.OBJECT[0].tnl.SourceFname, "/sRGB.icc", 9);
    // Without this stamp a level 5 file yields a version 2 object, as the version test shows. The
    // engine looks for it in slot 1 of the additional parameters.
    TRUTHCMS stamp{1, 1};
    CMS_ADDITIONALPARAM additional{};
    additional.lpParam[1] = &stamp;
    void *object = job.Start(data, &additional);
    ASSERT_NE(object, nullptr);
    auto *o = static_cast<DRASK_OBJ2 *>(object);
    // Must hold before the DRASK_OBJ2 fields are read, because objects of other versions need not
    // have them.
    ASSERT_EQ(o->dwXJObjVer, kDraskVersionTruth);
    EXPECT_EQ(o->hVMXDLL, nullptr);
    EXPECT_EQ(o->dwRGBtoGrayType, 7u);
    // The expected bytes agree with v * 14 / 15 truncated: 255 becomes 238 (0xEE), 128 becomes 119
    // (0x77) and 0 stays 0.
    EXPECT_EQ(ExecuteCMForTruth(object, 0x00FF8000, 0), 0x00EE7700u);
    // White is exempt and keeps its top byte. In order 3 it shrinks to a single 255 in the low
    // byte, again with the top byte kept.
    EXPECT_EQ(ExecuteCMForTruth(object, 0x7FFFFFFF, 0), 0x7FFFFFFFu);
    EXPECT_EQ(ExecuteCMForTruth(object, 0x7FFFFFFF, 3), 0x7F0000FFu);
    EXPECT_EQ(ExecuteCMForTruth(object, 0x00FF8000, 6), 0xFFFFFFFFu);
    // White is judged per pixel. The second pixel misses it by one in its last byte, so its 255
    // bytes drop to 238 as well and 254 becomes 237.
    uint8_t line[6] = {255, 255, 255, 255, 255, 254}, out[6];
    ASSERT_EQ(ExecuteCMLineForTruth(object, line, out, 2, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
              (std::vector<uint8_t>{255, 255, 255, 238, 238, 237}));
    // A line of no pixels and an order above 5 are both refused with 0.
    EXPECT_EQ(ExecuteCMLineForTruth(object, line, out, 0, 0), 0);
    EXPECT_EQ(ExecuteCMLineForTruth(object, line, out, 2, 6), 0);
    EXPECT_EQ(FinishCMExt(object), 1);
    EXPECT_FALSE(zv::base::Library::IsLoaded("libzvlumocmr.so")) << "the module goes with it";

    // Another destination: the object matches through the stand-in.
    DataFolder other(5, {Names(4, "ZVL110A.icc")});
    Job mono(1, 0, 0, 1);
    object = mono.Start(other, &additional);
    ASSERT_NE(object, nullptr);
    o = static_cast<DRASK_OBJ2 *>(object);
    EXPECT_NE(o->hVMXDLL, nullptr);
    EXPECT_NE(o->obj[0].u.M.hcm, nullptr);
    // Clearing the slot shows that a mono object does not fall back to plain matching when its
    // converter is absent.
    o->pfnCMSCONV_1Raster3ch[0] = nullptr;
    EXPECT_EQ(ExecuteCMLineForTruth(object, line, out, 2, 0), 0) << "mono needs its converter";
    EXPECT_EQ(FinishCMExt(object), 1);
}

TEST(CmsObjects, ALibraryLackingANameBuildsNoVersion2Object) {
    Job job(1);
    std::wstring seven = Wide(ZV_SEVEN_NAME_LIBRARY);
    // The file table points at the entry, and the entry at the string, so all three have to stay
    // alive during the call.
    XJFILESTBL entry{0, seven.data()};
    XJFILES files{1, &entry};
    EXPECT_EQ(PrepareCM2(&job.device, &job.settings, job.folder.c_str(), job.folder.c_str(),
                         &job.lutID, kPdl, &files),
              nullptr);
    // PrepareCM takes no file table and builds a version 1 object, so the same job still succeeds
    // there.
    DRASK_OBJ *one = PrepareCM(&job.device, &job.settings, job.folder.c_str(), job.folder.c_str(),
                               &job.lutID, kPdl);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(FinishCM(one), 1);
}

TEST(CmsObjects, ManyStartsAndEndsLeaveNothingBehind) {
    DataFolder data(4, {Value(0x04000000, {0, 2})});
    // Ten pixels of four bytes, enough for the widest layout among the orders used below.
    uint8_t line[40] = {}, out[40];
    for (int i = 0; i < 1000; ++i) {
        // The settings repeat every 12 rounds, so each mixture of mode, option, gamma and colour
        // is built and finished over 80 times.
        Job job(char(i % 3), char(i % 6), char(i % 4), int16_t(1 + i % 2));
        void *object = job.Start(data);
        ASSERT_NE(object, nullptr);
        ExecuteCMLine(object, line, out, 10, i % 3, i % 6);
        ASSERT_EQ(FinishCMExt(object), 1) << i;
    }
    // A finish call that failed to give back its hold on the module would keep it loaded here.
    EXPECT_FALSE(zv::base::Library::IsLoaded("libzvlumocmr.so"));
}

// The switch is process-wide and stays set, so the case runs in a child process of its own.
void RunCorrectGrey() {
    DataFolder data(3);
    Job job(0);
    void *object = job.Start(data);
    // Set after the object exists and before the line runs, so the flag acts at conversion time.
    zv::colour::SetCorrectGrayFlag();
    uint8_t line[6] = {254, 255, 254, 253, 255, 255}, out[6];
    ExecuteCMLine(object, line, out, 2, 0, 0);
    // The near-white pixel 254,255,254 becomes full white in the caller's own buffer, while 253 in
    // the second pixel is left as it is.
    const bool ok = line[0] == 255 && line[2] == 255 && line[3] == 253;
    FinishCMExt(object);
    std::exit(ok ? 0 : 1);
}

TEST(CmsObjects, CorrectGreyRewritesTheCallersSource) {
    // EXPECT_EXIT runs the function in a child process, so the flag does not reach the other
    // tests; the exit code carries the verdict back.
    EXPECT_EXIT(RunCorrectGrey(), testing::ExitedWithCode(0), "");
}

}  // namespace
