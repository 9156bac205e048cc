// Colour-table objects: start defaults, kernel choice, record and kind selection, the entry points,
// user calibration, and the kernels of types 9 and 10 and the high-quality kernels against a
// transcription of their steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctlut.h"
#include "colour/CMLIB32/ctobj.h"
#include "colour/portability/wcl.h"
#include "tests/colour/CMLIB32/ctlut_reference.h"

namespace {

using zv::test::Nodes;
using zv::test::Reference;

// Ends an object of either version when the test is done with it.
struct ObjectEnd {
    // CT_endExExt takes an untyped pointer and ends objects of both versions, so one deleter
    // serves both owner types. A null owner does not reach it, since unique_ptr skips the call.
    void operator()(void *obj) const { CT_endExExt(obj); }
};
using Object1 = std::unique_ptr<CTPARAMEX, ObjectEnd>;
using Object2 = std::unique_ptr<CTPARAMEX2, ObjectEnd>;

// Start parameters of version 1 with all other fields zero. In mode, bit 0x01 asks for colour and
// 0x80 for high quality: 0x00 is monochrome bytes, 0x01 colour bytes, 0x80 monochrome high quality
// and 0x81 colour high quality. Printer 23 selects the sRGB grey transfer.
UCparm Start1(int16_t mode, uint32_t printer = 23) {
    UCparm u{};
    u.mode = mode;
    u.dwPrinterID = printer;
    return u;
}

// The same for version 2. The zeroed fields also mean no user calibration and no additional
// parameters, so a test that wants either must set its pointer before the object is started.
UCparmEx Start2(int16_t mode, uint32_t printer = 23) {
    UCparmEx u{};
    u.mode = mode;
    u.dwPrinterID = printer;
    return u;
}

// A block from the engine's heap, for members the object frees at its end.
template <class T>
T *EngineBlock(size_t count = 1) {
    // No constructor runs on the block, so T must be plain data. The result is not checked for
    // null here.
    return static_cast<T *>(zrWclHeapAlloc(zrWclGetProcessHeap(), 8, count * sizeof(T)));
}

// C lies in the low byte and K in the high one, as CT_1colorEx returns them: Pack(0, 255, 255, 0)
// is 0x00FFFF00. The arguments must already fit in a byte, because a larger one would spill into
// its neighbour; callers mask with 0xFF where a table can give more.
uint32_t Pack(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    return c | m << 8 | y << 16 | k << 24;
}

// Four ways to start are compared: colour bytes, colour high quality, and monochrome high quality,
// in the versions that the tests below build on. Kinds 0, 1 and 2 are text, graphics and images,
// and each has its own kernels and tables.
TEST(ColourTableObject, NewObjectsConvertWithTheSimpleKernelsAndIdentityTables) {
    UCparm v1Start = Start1(0x01);
    Object1 v1(CT_startEx(&v1Start));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->ctparamexVersion, 0x1000000u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v1->dwColorTrasferID[k], 9999u);
        EXPECT_EQ(v1->pfnCT_1Color[k], &ct1C_SIMPLE);
        EXPECT_EQ(v1->pfnCT_1Raster[k], &ct1R_SIMPLE);
        EXPECT_EQ(v1->pfnGrayToK_1Color[k], &gtok1C_NOT);
        // Index 4080 is 16 times 255, the top of the calibration scale, so a byte table that
        // changes nothing gives 255 there.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(v1->dt_CalOutputTABLE2[k][c][4080], 255);
        EXPECT_EQ(v1->lpdt_CalOutputTABLE3[k][0], nullptr);
    }
    EXPECT_EQ(CT_1colorEx(v1.get(), 0x000000, 0, 0), Pack(0, 0, 0, 255));
    // R is the low byte of a packed colour, so 0x0000FF is pure red. Its complement is C 0, M 255,
    // Y 255; the smallest of the three, 0, becomes K.
    EXPECT_EQ(CT_1colorEx(v1.get(), 0x0000FF, 0, 1), Pack(0, 255, 255, 0));

    UCparmEx hqStart = Start2(0x81);
    Object2 hq(CT_startEx2(&hqStart));
    ASSERT_TRUE(hq);
    EXPECT_EQ(hq->ctparamexVersion, 0x2000000u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(hq->pfnCT_1ColorHQ[k], &ct1C_SIMPLEHQ_2);
        EXPECT_EQ(hq->pfnCT_1Color[k], nullptr);
        EXPECT_EQ(hq->pfnGrayToK_1Color[k], &gtok1C_NOT_HQ_2);
        EXPECT_EQ(hq->dwOutBitCount[k], 10);
        for (int c = 0; c < 4; ++c) {
            ASSERT_NE(hq->lpdt_CalOutputTABLE3[k][c], nullptr);
            // High-quality tables give 10 bits: the top entry is 4 times 255, or 1020, where the
            // byte table has 255.
            EXPECT_EQ(hq->lpdt_CalOutputTABLE3[k][c][4080], 1020);
        }
        for (int g = 0; g < 2; ++g) {
            ASSERT_NE(hq->lutparamHQ[k].lpdt_ColorCache[g], nullptr);
            // The slot of a colour is 2 B + R + G / 2, so white falls at 510 + 255 + 127 = 892. A
            // fresh cache already holds white there, under its tag 0xFFFFFF.
            EXPECT_EQ(hq->lutparamHQ[k].lpdt_ColorCache[g][892].dwcolor, 0xFFFFFFu);
        }
    }
    uint32_t k = 0, y = 0, m = 0, c = 0;
    // The outputs come in the order K, Y, M, C, and 1 means success. Black has the complement 255
    // in each component, which all moves into K and leaves through the table as 1020.
    EXPECT_EQ(CT_1colorEx2(hq.get(), 0, 0, 0, &k, &y, &m, &c, 0, 2), 1);
    EXPECT_EQ(k, 1020u);
    EXPECT_EQ(c + m + y, 0u);
    // The byte slot of a high-quality object is empty: the failure value, not a call through null.
    EXPECT_EQ(CT_1colorEx(hq.get(), 0, 0, 0), 0xFFFFFFFFu);

    // Monochrome high quality: only the black tables, no caches.
    UCparm monoStart = Start1(0x80);
    Object1 mono(CT_startEx(&monoStart));
    ASSERT_TRUE(mono);
    for (int kind = 0; kind < 3; ++kind) {
        // The second index is the channel in the order C, M, Y, K, so 3 is black.
        EXPECT_EQ(mono->lpdt_CalOutputTABLE3[kind][0], nullptr);
        ASSERT_NE(mono->lpdt_CalOutputTABLE3[kind][3], nullptr);
        EXPECT_EQ(mono->lutparamHQ[kind].lpdt_ColorCache[0], nullptr);
    }
    // The entry points report failure in different ways: CT_1colorEx2 returns 0, while the line
    // function CT_1RasterEx returns -1 and uses 0 for success. A monochrome high-quality object
    // fails in both.
    EXPECT_EQ(CT_1colorEx2(mono.get(), 0, 0, 0, &k, &y, &m, &c, 0, 0), 0);
    uint8_t src[3] = {}, dst[8] = {};
    EXPECT_EQ(CT_1RasterEx(mono.get(), src, dst, 0, 1, 0, 0, 0, 0), -1);
}

// The printer ID alone decides the grey transfer of a monochrome object, and both versions must
// decide alike. Each case gives the ID, the transfer number expected in the object and the
// one-colour function that goes with it.
TEST(ColourTableObject, PrinterIdChoosesTheGreyTransfer) {
    struct Case {
        uint32_t printer, id;
        LPFN_GTFUNC1C one;
    };
    for (const Case &t :
         {Case{100, 3, gt1C_NTSC_PCL}, Case{20, 1, gt1C_NTSC_TEMS}, Case{23, 2, gt1C_sRGB},
          Case{1, 1, gt1C_NTSC_TEMS}, Case{65535, 3, gt1C_NTSC_PCL}}) {
        SCOPED_TRACE(t.printer);
        UCparm u = Start1(0, t.printer);
        Object1 obj(CT_startEx(&u));
        EXPECT_EQ(obj->dwGrayTrasferID, t.id);
        EXPECT_EQ(obj->pfnGT_1Color, t.one);
        UCparmEx u2 = Start2(0, t.printer);
        Object2 obj2(CT_startEx2(&u2));
        EXPECT_EQ(obj2->pfnGT_1Color, t.one);
        // No toner-save gamma is set, so the object's result is exactly what the transfer function
        // gives when it is called directly.
        EXPECT_EQ(CT_1colorEx(obj.get(), 0x336699, 0, 0), t.one(0x336699));
    }
}

// The start parameters carry printer ID 0, which must be replaced by the one found from the
// printer's name. The folder does not exist, so nothing can be loaded from it and the simple
// kernels remain.
TEST(ColourTableObject, StartExtNamesThePrinterAndKeepsItsDefaultsWithoutAModule) {
    UCparm u = Start1(0x01, 0);
    char folder[] = "/nonexistent/zvqxcm";
    Object1 obj(CT_startExExt(&u, "Zorvan LBP-C510 TEMSLX", 0xD000, folder));
    ASSERT_TRUE(obj);
    EXPECT_NE(obj->ucp.dwPrinterID, 0u);
    EXPECT_EQ(obj->pfnCT_1Color[1], &ct1C_SIMPLE);
    // From here on null arguments are passed, and each function must answer with its own failure
    // value and touch nothing through the pointers.
    EXPECT_EQ(CT_startExExt(nullptr, "x", 0, folder), nullptr);
    EXPECT_EQ(CT_1colorEx(nullptr, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CT_1RasterEx(nullptr, nullptr, nullptr, 0, 1, 0, 0, 0, 0), -1);
    EXPECT_EQ(CT_GrayToK1colorEx(nullptr, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CT_GrayToK1RasterEx(nullptr, nullptr, nullptr, 0, 1, 0, 0), 0);
    EXPECT_EQ(CT_1colorEx2(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(CT_endExExt(nullptr), 0);
    EXPECT_EQ(IsAvailableMMX(), 0);
}

// A line has pixels to skip at the left, pixels to convert, and pixels to skip at the right.
// Skipped pixels are written as zeros, and the left ones are stepped over in the source as well.
// Both the colour and the monochrome output are tried.
TEST(ColourTableObject, LineSkipsAndOrders) {
    for (int16_t mode : {int16_t{0x01}, int16_t{0x00}}) {
        SCOPED_TRACE(mode);
        UCparm u = Start1(mode);
        Object1 obj(CT_startEx(&u));
        std::vector<uint8_t> src(4 * 6);
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(17 * i + 3);
        // A colour pixel takes four output bytes, a monochrome one a single byte.
        const int per = mode ? 4 : 1;
        // The fill value 0xAA differs from 0, so an output byte that the line did not clear shows
        // up.
        std::vector<uint8_t> dst(per * 6, 0xAA);
        // The numbers are left skip 2, count 3, right skip 1 and pixel order 1. Six pixels are
        // written in all, which is the whole of dst.
        ASSERT_EQ(CT_1RasterEx(obj.get(), src.data(), dst.data(), 2, 3, 1, 1, 0, 0), 0);
        for (int i = 0; i < 2 * per; ++i) EXPECT_EQ(dst[i], 0) << i;
        for (int i = 5 * per; i < 6 * per; ++i) EXPECT_EQ(dst[i], 0) << i;
        for (int p = 0; p < 3; ++p) {
            const uint8_t *px = &src[8 + 4 * p];  // order 1: B, G, R and a spare byte
            // Order 1 stores blue first, while the one-colour call wants R in the low byte, so the
            // third byte goes to the bottom.
            const uint32_t rgb = px[2] | px[1] << 8 | px[0] << 16;
            const uint32_t one = CT_1colorEx(obj.get(), rgb, 0, 0);
            const uint8_t *out = &dst[(2 + p) * per];
            if (mode) {
                // The line writes K, Y, M, C, whereas the packed value has K at the top and C at
                // the bottom. Checking both ends is enough to notice a reversed order.
                EXPECT_EQ(out[0], one >> 24);
                EXPECT_EQ(out[3], one & 0xFF);
            } else {
                EXPECT_EQ(out[0], one);
            }
        }
        // Negative counts convert and write nothing.
        std::fill(dst.begin(), dst.end(), 0xAA);
        // Negative counts are not an error: the call still returns 0.
        EXPECT_EQ(CT_1RasterEx(obj.get(), src.data(), dst.data(), -3, -1, -2, 0, 0, 0), 0);
        EXPECT_EQ(dst[0], 0xAA);
    }
}

// The gamma belongs to one kind, here graphics (1), and is applied after the grey transfer. As it
// maps i to 255 - i, a result that went through it is told apart from one that did not.
TEST(ColourTableObject, MonochromeResultsPassTheTonerSaveGamma) {
    UCparm u = Start1(0x00);
    Object1 obj(CT_startEx(&u));
    uint8_t gamma[256];
    for (int i = 0; i < 256; ++i) gamma[i] = uint8_t(255 - i);
    obj->monoTonerSaveGamma[1].lpMonoTonerSaveGamma = gamma;
    const uint8_t plain = obj->pfnGT_1Color(0x102030);
    EXPECT_EQ(CT_1colorEx(obj.get(), 0x102030, 0, 1), uint32_t(255 - plain));
    // Text (kind 0) has no gamma, so the plain value must come back.
    EXPECT_EQ(CT_1colorEx(obj.get(), 0x102030, 0, 0), plain);
    // The sevens show that a monochrome object really writes 0 to the colour outputs.
    uint32_t k = 0, y = 7, m = 7, c = 7;
    // The components are passed one by one as R, G, B and make up the same colour as the packed
    // 0x102030.
    EXPECT_EQ(CT_1colorEx2(obj.get(), 0x30, 0x20, 0x10, &k, &y, &m, &c, 0, 1), 1);
    EXPECT_EQ(k, uint32_t(255 - plain));
    EXPECT_EQ(y + m + c, 0u);
    // A missing output pointer makes the call fail with 0.
    EXPECT_EQ(CT_1colorEx2(obj.get(), 0, 0, 0, nullptr, &y, &m, &c, 0, 1), 0);
    uint8_t src[3] = {0x30, 0x20, 0x10}, dst[1];
    EXPECT_EQ(CT_1RasterEx(obj.get(), src, dst, 0, 1, 0, 0, 0, 1), 0);
    EXPECT_EQ(dst[0], uint8_t(255 - plain));
    // The gamma array lives on the stack and goes before the object does, so the pointer is taken
    // back first.
    obj->monoTonerSaveGamma[1].lpMonoTonerSaveGamma = nullptr;
}

// A sub-object table of the given rows, from the engine's heap, with a sub-object record.
template <class Rec>
void GiveSubObjects(Rec &rec, std::initializer_list<CTSUBOBJDATA> rows) {
    // Header and rows share a single block, sized for the header plus all the rows. The record
    // gets ownership of this block and of the one behind lpNext, and its end releases both.
    auto *info = static_cast<CTSUBOBJINFO *>(zrWclHeapAlloc(
        zrWclGetProcessHeap(), 8, sizeof(CTSUBOBJINFO) + rows.size() * sizeof(CTSUBOBJDATA)));
    info->wSubObjectCount = uint16_t(rows.size());
    std::copy(rows.begin(), rows.end(), info->SubObjData);
    rec.lpCtSubObjInfo = info;
    rec.lpNext = EngineBlock<Rec>();
    // The copy gives the sub-object record the kernels, IDs and tables of its parent, but also its
    // pointers. lpNext was set just before, so the copied one points to the copy itself. The lines
    // that follow clear this link and the pointers to blocks that the parent frees; otherwise both
    // records would lay claim to them. A new owning member of the record must be cleared here too.
    std::memcpy(rec.lpNext, &rec, sizeof rec);
    rec.lpNext->lpCtSubObjInfo = nullptr;
    rec.lpNext->lpNext = nullptr;
    rec.lpNext->lpfnRelease = nullptr;
    for (auto &hq : rec.lpNext->lutparamHQ) hq = {};
    for (auto &k : rec.lpNext->lpdt_CalOutputTABLE3)
        for (auto &t : k) t = nullptr;
    // These members are cleared for version 2 alone. With if constexpr the block is not compiled
    // for version 1, so it may name members that the other record type has not got.
    if constexpr (std::is_same_v<Rec, CTPARAMEX2>) {
        rec.lpNext->lpEdge = nullptr;
        rec.lpNext->userCalibInfo = {};
        rec.lpNext->lpdwUserCalibTableTypes = nullptr;
        rec.lpNext->ctParamOption = {};
        rec.lpNext->ctParamMain = {};
    }
}

// A type holds an adjective in its high byte and a kind in its low bits. SetSubObjParamCT returns
// the record to use and rewrites the type to the kind slot in that record. The last four numbers
// of a row are its thresholds for 300, 600, 1200 and 2400 dpi.
TEST(ColourTableObject, AdjectivesPickTheSmallestGreaterThreshold) {
    UCparm u = Start1(0x01);
    Object1 obj(CT_startEx(&u));
    GiveSubObjects(
        *obj,
        {{0x8201, 1, 1, 5, 30, 7, 7}, {0x8101, 1, 0, 5, 12, 7, 7}, {0x8105, 1, 2, 5, 12, 7, 7}});
    struct Case {
        int type;
        CTPARAMEX *rec;
        int kind;
    };
    CTPARAMEX *next = obj->lpNext;
    // The 600-dpi column decides here. Adjective 10 (0x0A) lies below 30 and 12, and the smaller
    // picks row 0x8101, hence kind 0. Adjective 12 is not below 12, so 30 picks row 0x8201 and
    // kind 1. Nothing is above 30 (0x1E), so the main record stays. Types with bit 0x8000 name
    // their row directly, and 0x8301 finds none.
    for (const Case &t : {Case{0x0A01, next, 0}, Case{0x0C01, next, 1}, Case{0x1E01, obj.get(), 1},
                          Case{0x0A02, obj.get(), 2}, Case{0x8201, next, 1}, Case{0x8101, next, 0},
                          Case{0x8301, obj.get(), 1}}) {
        SCOPED_TRACE(t.type);
        // The function overwrites the type it is given, so it works on a copy and the case stays
        // as it was.
        int type = t.type;
        EXPECT_EQ(SetSubObjParamCT(obj.get(), &type), t.rec);
        EXPECT_EQ(type, t.kind);
    }
    // Monochrome without dither bits reads the 300-dpi thresholds (5): adjective 4 picks the first.
    obj->ucp.mode = 0;
    int type = 0x0401;
    EXPECT_EQ(SetSubObjParamCT(obj.get(), &type), next);
    EXPECT_EQ(type, 1);
    obj->ucp.ditherEx[1] = 0x04;  // 1200 dpi thresholds (7)
    // Adjective 6 is above the 300-dpi threshold of 5 but below 7, so a row is found only if the
    // dither bits of graphics have changed the column.
    type = 0x0601;
    EXPECT_EQ(SetSubObjParamCT(obj.get(), &type), next);
    EXPECT_EQ(type, 1);
    // A type whose low bits name no kind, and no row picks it: the failure value.
    obj->ucp.mode = 0x01;
    EXPECT_EQ(CT_1colorEx(obj.get(), 0, 0, 0x7F03), 0xFFFFFFFFu);
    EXPECT_EQ(CT_1RasterEx(obj.get(), nullptr, nullptr, 0, 0, 0, 0, 0, 0x7F03), -1);
}

// A row names the slot it fills by its own type (0x81 is slot 0, 0x82 slot 1) and, in its third
// number, the kind of the main record whose kernel it takes over. The second number must be
// non-zero for that; with 0 the slot gets the simple kernel.
TEST(ColourTableObject, SubObjectsTakeOverTheKernelsOfTheirReferencedKind) {
    UCparmEx u = Start2(0x01);
    Object2 obj(CT_startEx2(&u));
    std::vector<uint8_t> nodes(16 * 16 * 16 * 4, 0x80);
    // Images become type 2 before the sub-object record is made, because that record starts as a
    // copy of this one.
    obj->dwColorTrasferID[2] = 2;
    obj->lutparam[2].lpLut1 = obj->lutparam[2].lpLut2 = nodes.data();
    // Slots 1 and 0 both refer to images (2). The last row refers to 9, which is no kind; no
    // result is asserted for it, but the kernel choice has to get past it.
    GiveSubObjects(
        *obj, {{0x8201, 1, 2, 0, 0, 0, 0}, {0x8101, 0, 2, 0, 0, 0, 0}, {0x8305, 1, 9, 0, 0, 0, 0}});
    // The slot's own tables are the ones its kernels read.
    obj->lpNext->lutparam[1].lpLut1 = obj->lpNext->lutparam[1].lpLut2 = nodes.data();
    // Kernels are chosen here from the IDs and tables as they stand. A change to either has no
    // effect on the kernel pointers until this runs again, which is why the tests call it after
    // each change.
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->pfnCT_1Color[2], &ct1C_LUT_Type2_2);
    EXPECT_EQ(obj->lpNext->pfnCT_1Color[1], &ct1C_LUT_Type2_2);
    EXPECT_EQ(obj->lpNext->pfnCT_1Color[0], &ct1C_SIMPLE_2);  // initialize type 0
    // Without node tables in its own slot, the sub-object converts by complement.
    obj->lpNext->lutparam[1].lpLut1 = nullptr;
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->lpNext->pfnCT_1Color[1], &ct1C_SIMPLE_2);
    // Explicit types ignore bits 4 to 7 on version 2: 0x8211 is 0x8201 on the edge bit's record.
    int type = 0x8211;
    EXPECT_EQ(SetSubObjParamCT2(obj.get(), &type), obj->lpNext);
    EXPECT_EQ(type, 1);
}

// Bit 0x10 of a type sends the colour to the record behind lpEdge instead of the main one, and the
// kind still comes from the low bits.
TEST(ColourTableObject, EdgeBitUsesTheEdgeRecord) {
    UCparmEx u = Start2(0x01);
    Object2 obj(CT_startEx2(&u));
    obj->lpEdge = EngineBlock<CTPARAMEX2>();
    std::memcpy(obj->lpEdge, obj.get(), sizeof(CTPARAMEX2));
    // lpEdge was set before the copy, so the copied pointer leads back to the edge record itself
    // and has to be cleared. The other lines drop pointers that belong to the main record.
    obj->lpEdge->lpEdge = nullptr;
    obj->lpEdge->ctParamOption = {};
    obj->lpEdge->userCalibInfo = {};
    obj->lpEdge->lpdwUserCalibTableTypes = nullptr;
    // The edge record's own calibration row tells which record converted.
    std::memset(obj->lpEdge->dt_CalOutputTABLE2[0][3], 7, CT_TABLE_ENTRIES);
    // Black reads the K row at its top entry. The edge record has 7 throughout that row, the main
    // record the usual 255.
    EXPECT_EQ(CT_1colorEx(obj.get(), 0, 0, 0x10) >> 24, 7u);
    EXPECT_EQ(CT_1colorEx(obj.get(), 0, 0, 0) >> 24, 255u);
}

TEST(ColourTableObject, SubObjectThresholdsAndKeepGray) {
    UCparm u = Start1(0x01);
    Object1 obj(CT_startEx(&u));
    uint16_t adjective = 9;
    // Without a sub-object table the call fails and also clears the adjective, which starts at 9
    // so that the clearing can be seen.
    EXPECT_EQ(CT_GetSubObjThreshold(obj.get(), 0x8101, 300, &adjective), 0);
    EXPECT_EQ(adjective, 0);
    GiveSubObjects(*obj, {{0x8101, 1, 0, 3, 6, 12, 24}, {0x8202, 1, 2, 1, 2, 3, 4}});
    // A resolution that is none of the four known ones, such as 7, is given the last threshold,
    // 24.
    for (auto [res, want] : {std::pair{300, 3}, {600, 6}, {1200, 12}, {2400, 24}, {7, 24}}) {
        EXPECT_EQ(CT_GetSubObjThreshold(obj.get(), 0x8101, uint16_t(res), &adjective), 1);
        EXPECT_EQ(adjective, want);
    }
    EXPECT_EQ(CT_GetSubObjThreshold(obj.get(), 0x8999, 300, &adjective), 0);

    // Rows: kinds that keep grey for wGrayout 0 to 10 (text, graphics, image).
    const bool table[11][3] = {{1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}};
    for (uint16_t grayout = 0; grayout < 11; ++grayout) {
        for (uint16_t kind = 0; kind < 3; ++kind) {
            // The start value 5 is neither answer, so a call that leaves keep alone does not pass
            // for one that wrote to it.
            int32_t keep = 5;
            ASSERT_EQ(CT_GetKeepGray(obj.get(), kind, grayout, &keep), 1);
            EXPECT_EQ(keep, table[grayout][kind]) << grayout << " " << kind;
        }
    }
    int32_t keep = 5;
    // A sub-object type takes its row's reference kind: 0x8202 refers to images.
    EXPECT_EQ(CT_GetKeepGray(obj.get(), 0x8202, 6, &keep), 1);
    EXPECT_EQ(keep, 1);
    // An unknown sub-object type fails and writes 0, while a null object, tried next, fails and
    // leaves keep as it was.
    EXPECT_EQ(CT_GetKeepGray(obj.get(), 0x8999, 6, &keep), 0);
    EXPECT_EQ(keep, 0);
    keep = 5;
    EXPECT_EQ(CT_GetKeepGray(nullptr, 0, 0, &keep), 0);
    EXPECT_EQ(keep, 5);
    EXPECT_EQ(CT_GetKeepGray(obj.get(), 0, 0, nullptr), 0);
}

// A big-endian user calibration table of depth d with entry i of plane p = p * 1000 + i.
std::vector<uint8_t> BigEndianTable(uint32_t depth) {
    // Four planes of 2^depth entries with two bytes each make 8 n bytes, so depth 8 gives 2048.
    // Entry 258 is index 2 of plane 1: its value 1002 is 0x03EA and is stored as 03, then EA. The
    // plane number in the value shows up any mix-up between planes.
    const size_t n = size_t{1} << depth;
    std::vector<uint8_t> bytes(8 * n);
    for (size_t i = 0; i < 4 * n; ++i) {
        const uint16_t v = uint16_t((i / n) * 1000 + i % n);
        bytes[2 * i] = uint8_t(v >> 8);
        bytes[2 * i + 1] = uint8_t(v);
    }
    return bytes;
}

// The object must hold its own copy of the whole structure, since the caller's rows and tables
// need not outlive the start. The entries are turned from big-endian into the machine's order on
// the way.
TEST(ColourTableObject, UserCalibrationIsCopiedByteSwapped) {
    std::vector<uint8_t> given = BigEndianTable(8);
    ASSERT_EQ(given.size(), 2048u);
    // The first row has a table and the second has none, so both forms of row pass through the
    // copy. The info gives row count, input depth and output depth, in that order.
    USERCALIBTBL rows[2] = {{1, 2, 3, given.data()}, {4, 1, 0, nullptr}};
    USERCALIBINFO info{2, 8, 12, rows};
    for (int16_t mode : {int16_t{0x01}, int16_t{0x00}}) {
        SCOPED_TRACE(mode);
        UCparmEx u = Start2(mode);
        u.calib4.lpUserCalibInfo = &info;
        Object2 obj(CT_startEx2(&u));
        const USERCALIBINFO &own = obj->userCalibInfo;
        ASSERT_NE(own.lpUserCalibTable, nullptr);
        ASSERT_NE(own.lpUserCalibTable, rows);
        EXPECT_EQ(own.dwCalibrationTableNum, 2u);
        EXPECT_EQ(own.dwOutputCalibrationDepth, 12u);
        EXPECT_EQ(own.lpUserCalibTable[0].dwTargetDensityType, 1u);
        EXPECT_EQ(own.lpUserCalibTable[0].dwObjectID, 2u);
        EXPECT_EQ(own.lpUserCalibTable[0].dwMediaType, 3u);
        const auto *table =
            static_cast<const uint16_t *>(own.lpUserCalibTable[0].lpCalibrationTable);
        ASSERT_NE(table, nullptr);
        for (size_t i = 0; i < 1024; ++i) {
            // A colour object copies all four planes. A monochrome one needs black alone: with 256
            // entries to a plane that is entry 768 onwards, and the other three planes stay 0.
            const uint16_t want = (mode || i >= 768) ? uint16_t((i / 256) * 1000 + i % 256) : 0;
            ASSERT_EQ(table[i], want) << i;
        }
        // The row with a table is marked 1 and the row without one 2, and the object as a whole
        // reports 2.
        EXPECT_EQ(obj->lpdwUserCalibTableTypes[0], 1u);
        EXPECT_EQ(obj->lpdwUserCalibTableTypes[1], 2u);
        EXPECT_EQ(obj->dwUserCalibType, 2u);
    }
    // Depths that cannot index or shift: rows without tables, uncalibrated type 2.
    for (auto [in, out] : {std::pair{0u, 8u}, {17u, 8u}, {8u, 0u}, {8u, 32u}}) {
        USERCALIBINFO bad{1, in, out, rows};
        UCparmEx u = Start2(0x01);
        u.calib4.lpUserCalibInfo = &bad;
        Object2 obj(CT_startEx2(&u));
        ASSERT_NE(obj->userCalibInfo.lpUserCalibTable, nullptr);
        EXPECT_EQ(obj->userCalibInfo.lpUserCalibTable[0].lpCalibrationTable, nullptr);
        EXPECT_EQ(obj->dwUserCalibType, 2u);
    }
}

// Each place in the parameter list expects a record with a certain ID: 0 for toner tuning in the
// first place, 1 for toner saving in the second. A record with the right ID is copied into the
// object's own memory.
TEST(ColourTableObject, AdditionalParametersAreCopiedByID) {
    TONERTUNEPARAM tune{0, {{1, 2, 3, 4}, {5, 6, 7, 8}, {-1, -2, -3, -4}}};
    TONERSAVEPARAM save{1, 3};
    CMS_ADDITIONALPARAM extra{{&tune, &save, nullptr, nullptr, nullptr}};
    UCparmEx u = Start2(0x01);
    u.lpAdditionalParam = &extra;
    Object2 obj(CT_startEx2(&u));
    ASSERT_NE(obj->ctParamOption.lpTonerTuneParam, nullptr);
    EXPECT_NE(obj->ctParamOption.lpTonerTuneParam, &tune);
    EXPECT_EQ(obj->ctParamOption.lpTonerTuneParam->chTonerTune[2][3], -4);
    ASSERT_NE(obj->ctParamOption.lpTonerSaveParam, nullptr);
    EXPECT_EQ(obj->ctParamOption.lpTonerSaveParam->chTonerSavePattern, 3);
    EXPECT_EQ(obj->ctParamMain.lpTORParam, nullptr);
    for (const auto &g : obj->gammalutparam) EXPECT_EQ(g.dwVersion, 1u);
    // Both records now carry an ID that does not belong to their place, so a new object must
    // ignore them although the pointers are set.
    tune.dwID = 5;
    save.dwID = 0;
    Object2 other(CT_startEx2(&u));
    EXPECT_EQ(other->ctParamOption.lpTonerTuneParam, nullptr);
    EXPECT_EQ(other->ctParamOption.lpTonerSaveParam, nullptr);
}

// ----- types 9 and 10 -----

// The tables of a type-10 object, each row in its own block so a read outside shows.
struct Type10Tables {
    std::vector<std::vector<uint16_t>> blocks;  // per kind: CBC, Dhalf, Corvit, Default
    Nodes nodes1, nodes2;
    TORPARAM *tor;

    // A top of 4080 gives values that are all valid indices; a higher top makes the kernels hold
    // values at the end of a row. Both node tables are random and differ, so reading the wrong one
    // for the grey setting shows.
    Type10Tables(std::mt19937 &rng, uint32_t top)
        : nodes1(7, rng, 255), nodes2(7, rng, 255), tor(EngineBlock<TORPARAM>()) {
        std::uniform_int_distribution<uint32_t> value(0, top);
        // Three kinds with four tables each make twelve blocks. A block has the rows for C, M, Y
        // and K one after the other, each CT_TABLE_ENTRIES long.
        for (int b = 0; b < 12; ++b) {
            blocks.emplace_back(4 * CT_TABLE_ENTRIES);
            for (uint16_t &v : blocks.back()) v = uint16_t(value(rng));
        }
        // The limit falls between 4000 and 11999, while four channels can reach 16320 together, so
        // some totals are cut and others pass.
        tor->dwTORLimit = 4000 + rng() % 8000;
        tor->dwID = 1;
        for (int x = 0; x < 4; ++x) {
            for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
                tor->dwTORPreLut[x][i] = value(rng);
                tor->dwTORPostLut[x][i] = value(rng);
            }
        }
    }
    ~Type10Tables() { zrWclHeapFree(zrWclGetProcessHeap(), 0, tor); }
    // The limit record is held by a bare pointer, so a copy would free it twice. Objects also keep
    // pointers into the blocks, which must stay where they are.
    Type10Tables(const Type10Tables &) = delete;
    Type10Tables &operator=(const Type10Tables &) = delete;

    // For example, the Corvit table (2) of images (2) is block 10.
    uint16_t *block(int kind, int which) { return blocks[4 * kind + which].data(); }

    template <class Rec>
    void Give(Rec &rec, bool hq) {
        // High-quality kernels read their node tables from lutparamHQ and byte kernels from
        // lutparam, so just the matching set is filled. Nodes and rows are lent, and this struct
        // must outlive the record. Kernels are not chosen here: ct_LoopInitEx2 has to follow.
        for (int k = 0; k < 3; ++k) {
            if (hq) {
                rec.lutparamHQ[k].lpLut1 = nodes1.data();
                rec.lutparamHQ[k].lpLut2 = nodes2.data();
            } else {
                rec.lutparam[k].lpLut1 = nodes1.data();
                rec.lutparam[k].lpLut2 = nodes2.data();
            }
            rec.lpCBCLUT[k] = block(k, 0);
            rec.gammalutparam[k].lpDhalfLUT = block(k, 1);
            rec.gammalutparam[k].lpCorvitLUT = block(k, 2);
            rec.gammalutparam[k].lpDefaultLUT = block(k, 3);
            rec.dwColorTrasferID[k] = 10;
        }
        // Each object frees its own limit record at its end.
        rec.ctParamMain.lpTORParam = EngineBlock<TORPARAM>();
        *rec.ctParamMain.lpTORParam = *tor;
    }

    // The steps written out: interpolation, CBC, ProcessTOR, Dhalf, Corvit, Default; C, M, Y, K.
    std::array<uint32_t, 4> Expected(int kind, int keepGray, int r, int g, int b) {
        // The grey setting does nothing but choose the node table: the second keeps grey, the
        // first does not.
        const auto in = Reference(keepGray ? nodes2 : nodes1, 7, r, g, b);
        uint32_t bv[4], tv[4];
        for (int x = 0; x < 4; ++x)
            bv[x] = std::min<uint32_t>(block(kind, 0)[x * CT_TABLE_ENTRIES + in[x]], 4080);
        uint32_t *pre[4], *post[4];
        for (int x = 0; x < 4; ++x) {
            pre[x] = tor->dwTORPreLut[x];
            post[x] = tor->dwTORPostLut[x];
        }
        // The limit step calls the library's own ProcessTOR, so these tests check where the
        // kernels apply it and with which tables, not its arithmetic.
        ProcessTOR(bv[0], bv[1], bv[2], bv[3], &tv[0], &tv[1], &tv[2], &tv[3], tor->dwTORLimit, pre,
                   post);
        std::array<uint32_t, 4> out;
        for (int x = 0; x < 4; ++x) {
            // Each result is the index into the next row and is held at 4080 first: a random 65535
            // reads the last entry used instead of memory behind the row. The Default entry
            // indexes nothing further and keeps its full 16 bits.
            uint32_t v = std::min<uint32_t>(tv[x], 4080);
            v = std::min<uint32_t>(block(kind, 1)[x * CT_TABLE_ENTRIES + v], 4080);
            v = std::min<uint32_t>(block(kind, 2)[x * CT_TABLE_ENTRIES + v], 4080);
            out[x] = block(kind, 3)[x * CT_TABLE_ENTRIES + v];
        }
        return out;
    }
};

TEST(ColourTableType10, KernelsFollowTheStepsOnRandomTablesAndStayInsideTheirRows) {
    std::mt19937 rng(10);
    // 4080 keeps every index inside; 65535 sends values past the rows, which must be held there.
    for (uint32_t top : {4080u, 65535u}) {
        SCOPED_TRACE(top);
        Type10Tables t(rng, top);
        UCparmEx u = Start2(0x01);
        Object2 obj(CT_startEx2(&u));
        t.Give(*obj, false);
        ct_LoopInitEx2(obj.get());
        ASSERT_EQ(obj->pfnCT_1Color[1], &ct1C_LUT_Type10);
        UCparmEx uh = Start2(0x81);
        Object2 hq(CT_startEx2(&uh));
        t.Give(*hq, true);
        ct_LoopInitEx2(hq.get());
        ASSERT_EQ(hq->pfnCT_1ColorHQ[1], &ct1C_LUT_Type10HQ);
        for (int i = 0; i < 3000; ++i) {
            const int r = rng() % 256, g = rng() % 256, b = rng() % 256;
            // The kind changes with each colour and the grey setting after every third, so all six
            // pairs get 500 of the 3000 colours.
            const int kind = i % 3, keep = (i / 3) % 2;
            const auto want = t.Expected(kind, keep, r, g, b);
            const uint32_t rgb = r | g << 8 | b << 16;
            ASSERT_EQ(CT_1colorEx(obj.get(), rgb, keep, kind),
                      Pack(want[0] & 0xFF, want[1] & 0xFF, want[2] & 0xFF, want[3] & 0xFF));
            uint32_t k, y, m, c;
            ASSERT_EQ(CT_1colorEx2(hq.get(), r, g, b, &k, &y, &m, &c, keep, kind), 1);
            ASSERT_EQ((std::array<uint32_t, 4>{c, m, y, k}), want);
            uint32_t *pre[4], *post[4];
            for (int x = 0; x < 4; ++x) {
                pre[x] = t.tor->dwTORPreLut[x];
                post[x] = t.tor->dwTORPostLut[x];
            }
            uint16_t *rows[4][4];
            for (int w = 0; w < 4; ++w)
                for (int x = 0; x < 4; ++x) rows[w][x] = t.block(kind, w) + x * CT_TABLE_ENTRIES;
            // The primitive knows nothing of the grey setting, so the test picks the node table
            // for it just as the object does.
            void *lut = keep ? t.nodes2.data() : t.nodes1.data();
            ASSERT_EQ(
                ct_LUT10(uint8_t(r), uint8_t(g), uint8_t(b), lut, rows[0][0], rows[0][1],
                         rows[0][2], rows[0][3], rows[1][0], rows[1][1], rows[1][2], rows[1][3],
                         rows[2][0], rows[2][1], rows[2][2], rows[2][3], rows[3][0], rows[3][1],
                         rows[3][2], rows[3][3], t.tor->dwTORLimit, pre, post),
                CT_1colorEx(obj.get(), rgb, keep, kind));
            ct_LUT10HQ(uint8_t(r), uint8_t(g), uint8_t(b), &c, &m, &y, &k, lut, rows[0][0],
                       rows[0][1], rows[0][2], rows[0][3], rows[1][0], rows[1][1], rows[1][2],
                       rows[1][3], rows[2][0], rows[2][1], rows[2][2], rows[2][3], rows[3][0],
                       rows[3][1], rows[3][2], rows[3][3], t.tor->dwTORLimit, pre, post);
            ASSERT_EQ((std::array<uint32_t, 4>{c, m, y, k}), want);
        }
    }
}

// Long lines fold each channel's chain into tables made for the line; curves whose values leave
// the rows and limit records that cut or keep the totals must give the steps' values all the same.
TEST(ColourTableType10, LongLinesFollowTheStepsInBothPrecisions) {
    struct Case {
        uint32_t top;
        bool hq;
    };
    std::mt19937 rng(13);
    for (const Case &c :
         {Case{4080, false}, Case{65535, false}, Case{4080, true}, Case{65535, true}}) {
        SCOPED_TRACE(testing::Message() << c.top << (c.hq ? " high quality" : " bytes"));
        Type10Tables t(rng, c.top);
        UCparmEx u = Start2(c.hq ? 0x81 : 0x01);
        Object2 obj(CT_startEx2(&u));
        t.Give(*obj, c.hq);
        ct_LoopInitEx2(obj.get());
        // Random colours, with runs and repeats so that the cache also serves some.
        constexpr int kCount = 4000;
        std::vector<uint8_t> src;
        for (int i = 0; i < kCount; ++i) {
            // About a quarter of the pixels repeat an earlier one. The three bytes are copied into
            // the list before the insertion starts, so it does no harm if the vector moves while
            // it grows.
            if (i > 0 && rng() % 4 == 0) {
                const size_t from = 3 * (rng() % i);
                src.insert(src.end(), {src[from], src[from + 1], src[from + 2]});
            } else {
                src.insert(src.end(), {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            for (int keep = 0; keep < 2; ++keep) {
                std::vector<uint16_t> wide(4 * kCount);
                std::vector<uint8_t> bytes(4 * kCount);
                // A high-quality line still takes a byte pointer but writes 16-bit values, so it
                // is pointed at a buffer of that type, which also gives it the right alignment.
                uint8_t *dst = c.hq ? reinterpret_cast<uint8_t *>(wide.data()) : bytes.data();
                ASSERT_EQ(CT_1RasterEx(obj.get(), src.data(), dst, 0, kCount, 0, 0, keep, kind), 0);
                for (int i = 0; i < kCount; ++i) {
                    const auto want =
                        t.Expected(kind, keep, src[3 * i], src[3 * i + 1], src[3 * i + 2]);
                    for (int x = 0; x < 4; ++x) {
                        // Outputs K, Y, M, C; bytes keep the low byte of the Default entry.
                        const uint32_t got = c.hq ? wide[4 * i + x] : bytes[4 * i + x];
                        // The steps yield C, M, Y, K and the line K, Y, M, C, so output x is
                        // matched with entry 3 - x.
                        const uint32_t expected = c.hq ? want[3 - x] : want[3 - x] & 0xFF;
                        ASSERT_EQ(got, expected) << "pixel " << i << " kind " << kind << " keep "
                                                 << keep << " output " << x;
                    }
                }
            }
        }
    }
}

// Colours at the grid's nodes and either side of them, in lines short enough to run through the
// chains and long enough for the folded tables, over node tables whose sums reach the top (every
// node 255), stay at 0, or are random: the line kernel must give the steps' values for each.
TEST(ColourTableType10, LinesOfEdgeColoursFollowTheSteps) {
    struct Case {
        const char *name;
        int nodeByte;  // every node byte, or -1 for random bytes
        int count;
    };
    const Case cases[] = {{"random nodes, short line", -1, 1000},
                          {"random nodes, long line", -1, 3000},
                          {"full nodes, short line", 255, 1000},
                          {"full nodes, long line", 255, 3000},
                          {"empty nodes, long line", 0, 3000}};
    // 17, 136 and 255 are 1, 8 and 15 times 17. The values next to them and to 0 lie just inside
    // the neighbouring cells, where a wrong cell or weight would change the result.
    constexpr uint8_t kEdges[] = {0, 1, 16, 17, 18, 135, 136, 254, 255};
    std::mt19937 rng(14);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Type10Tables t(rng, 4080);
        if (c.nodeByte >= 0) {
            // Both node tables are overwritten, so the chosen bytes apply with the grey setting on
            // and off.
            for (Nodes *n : {&t.nodes1, &t.nodes2})
                std::fill(n->bytes().begin(), n->bytes().end(), uint8_t(c.nodeByte));
        }
        UCparmEx u = Start2(0x01);
        Object2 obj(CT_startEx2(&u));
        t.Give(*obj, false);
        ct_LoopInitEx2(obj.get());
        ASSERT_EQ(obj->pfnCT_1Raster[0], &ct1R_LUT_Type10);
        // Every edge colour once, then random colours with a few edge values among them.
        std::vector<uint8_t> src;
        for (uint8_t r : kEdges)
            for (uint8_t g : kEdges)
                for (uint8_t b : kEdges) src.insert(src.end(), {r, g, b});
        // The nine edge values give 729 colours. Both line lengths exceed that, so this adds room
        // for 271 or 2271 random pixels and cuts nothing.
        src.resize(3 * size_t(c.count));
        // The index counts bytes, not pixels, and starts after the 2187 bytes of edge colours.
        // Each component is drawn by itself, so edge and random values mix within one colour.
        for (size_t i = 3 * std::size(kEdges) * std::size(kEdges) * std::size(kEdges);
             i < src.size(); ++i)
            src[i] = rng() % 4 == 0 ? kEdges[rng() % std::size(kEdges)] : uint8_t(rng());
        for (int keep = 0; keep < 2; ++keep) {
            std::vector<uint8_t> dst(4 * size_t(c.count));
            ASSERT_EQ(CT_1RasterEx(obj.get(), src.data(), dst.data(), 0, c.count, 0, 0, keep, 0),
                      0);
            for (int i = 0; i < c.count; ++i) {
                const auto want = t.Expected(0, keep, src[3 * i], src[3 * i + 1], src[3 * i + 2]);
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(dst[4 * i + x], want[3 - x] & 0xFF)
                        << "pixel " << i << " keep " << keep << " output " << x;
            }
        }
    }
}

// Two equal objects convert the same pixels, one as a line and the other colour by colour. Equal
// outputs and, at the end, equal caches mean that the line looks up and replaces entries in the
// same order as single calls do.
TEST(ColourTableType10, LineReadsAndFillsTheCacheInPixelOrder) {
    std::mt19937 rng(11);
    Type10Tables t(rng, 4080);
    UCparmEx u = Start2(0x01);
    Object2 line(CT_startEx2(&u)), one(CT_startEx2(&u));
    t.Give(*line, false);
    t.Give(*one, false);
    ct_LoopInitEx2(line.get());
    ct_LoopInitEx2(one.get());
    ASSERT_EQ(line->pfnCT_1Raster[1], &ct1R_LUT_Type10);
    // A palette whose colours share cache slots (2 B + R + G / 2), and stale entries whose tags
    // name palette colours with values no conversion gives: a hit must return them as they are.
    std::vector<uint32_t> palette;
    for (int i = 0; i < 24; ++i) {
        const uint32_t b = rng() % 64, g = 2 * (rng() % 8);
        palette.push_back((40 + i % 4) | g << 8 | b << 16);
        // Adding 2 to R and taking 1 from B leaves 2 B + R unchanged: R 40 with B 5 and R 42 with
        // B 4 both give 50, so these two colours push each other out of the cache. With B at 0
        // nothing is taken away and the slots differ.
        palette.push_back((40 + i % 4 + 2) | g << 8 | (b - (b > 0)) << 16);
    }
    for (int i = 0; i < 6; ++i) {
        const uint32_t rgb = palette[5 * i];
        // The last term is G / 2, taken straight from the packed colour: shifting by 9 drops the 8
        // bits of R and the lowest bit of G.
        const uint32_t slot = 2 * (rgb >> 16) + (rgb & 0xFF) + ((rgb >> 9) & 0x7F);
        // The first cache index is the grey setting, 0 as in the line below. Both objects get the
        // same entry, so they start from equal caches.
        for (Object2 *o : {&line, &one})
            (*o)->lutparam[1].dt_ColorCache[0][slot] = {rgb, 1, 2, 3, 4};
    }
    std::vector<uint8_t> src;
    for (int i = 0; i < 1500; ++i) {
        const uint32_t rgb = palette[rng() % palette.size()];
        src.insert(src.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
    }
    std::vector<uint8_t> dst(4 * 1500);
    ASSERT_EQ(CT_1RasterEx(line.get(), src.data(), dst.data(), 0, 1500, 0, 0, 0, 1), 0);
    for (int i = 0; i < 1500; ++i) {
        const uint32_t rgb = src[3 * i] | src[3 * i + 1] << 8 | src[3 * i + 2] << 16;
        // This call also updates the second object's cache, so the pixels must be taken in the
        // line's order.
        const uint32_t cmyk = CT_1colorEx(one.get(), rgb, 0, 1);
        ASSERT_EQ(dst[4 * i], cmyk >> 24) << i;
        ASSERT_EQ(dst[4 * i + 3], cmyk & 0xFF) << i;
    }
    EXPECT_EQ(std::memcmp(line->lutparam[1].dt_ColorCache, one->lutparam[1].dt_ColorCache,
                          sizeof line->lutparam[1].dt_ColorCache),
              0);
}

// The same comparison for high quality, whose caches are separate blocks that may be absent. It
// uses images (2) with grey kept, hence cache 1 of that kind.
TEST(ColourTableType10, HighQualityLinesReadAndFillTheirCacheInPixelOrder) {
    std::mt19937 rng(12);
    Type10Tables t(rng, 4080);
    UCparmEx u = Start2(0x81);
    Object2 line(CT_startEx2(&u)), one(CT_startEx2(&u));
    for (Object2 *o : {&line, &one}) {
        t.Give(**o, true);
        ct_LoopInitEx2(o->get());
    }
    ASSERT_EQ(line->pfnCT_1ColorHQ[2], &ct1C_LUT_Type10HQ);
    std::vector<uint32_t> palette;
    for (int i = 0; i < 40; ++i)
        palette.push_back((rng() % 8) | (rng() % 16) << 8 | (rng() % 8) << 16);
    // The chosen colour gets an entry of made-up values in both objects, so a line that converted
    // it anew would differ from one that trusted the entry.
    const uint32_t stale = palette[3];
    const uint32_t slot = 2 * (stale >> 16) + (stale & 0xFF) + ((stale >> 9) & 0x7F);
    for (Object2 *o : {&line, &one})
        (*o)->lutparamHQ[2].lpdt_ColorCache[1][slot] = {stale, 9, 8, 7, 6};
    // The line opens with the stale colour, which must come from its entry.
    std::vector<uint8_t> src;
    for (int i = 0; i < 700; ++i) {
        const uint32_t rgb = i == 0 ? stale : palette[rng() % palette.size()];
        src.insert(src.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
    }
    // With the caches, and with none.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached);
        // The cache pointers are put aside while the caches are detached, because the objects need
        // them back to free them.
        lpcolcache_t2 kept[2] = {line->lutparamHQ[2].lpdt_ColorCache[1],
                                 one->lutparamHQ[2].lpdt_ColorCache[1]};
        if (!cached)
            line->lutparamHQ[2].lpdt_ColorCache[1] = one->lutparamHQ[2].lpdt_ColorCache[1] =
                nullptr;
        std::vector<uint16_t> dst(4 * 700);
        ASSERT_EQ(CT_1RasterEx(line.get(), src.data(), reinterpret_cast<uint8_t *>(dst.data()), 0,
                               700, 0, 0, 1, 2),
                  0);
        for (int i = 0; i < 700; ++i) {
            uint32_t k, y, m, c;
            ASSERT_EQ(CT_1colorEx2(one.get(), src[3 * i], src[3 * i + 1], src[3 * i + 2], &k, &y,
                                   &m, &c, 1, 2),
                      1);
            ASSERT_EQ(dst[4 * i], k) << i;
            ASSERT_EQ(dst[4 * i + 3], c) << i;
        }
        line->lutparamHQ[2].lpdt_ColorCache[1] = kept[0];
        one->lutparamHQ[2].lpdt_ColorCache[1] = kept[1];
        // The second pass ran without caches, so it must leave them as the first did, and the
        // comparison holds after either.
        EXPECT_EQ(std::memcmp(kept[0], kept[1], CT_CACHE_SLOTS * sizeof(COLCACHE_T2)), 0);
    }
}

// Long lines may keep what they make of the tables from one line to the next: a line after any
// of the tables changed in place, or after a line of another object on the same thread, must
// follow the tables as they are now.
TEST(ColourTableType10, LongLinesFollowTablesChangedBetweenThem) {
    std::mt19937 rng(15);
    Type10Tables t(rng, 4080), other(rng, 4080);
    UCparmEx u = Start2(0x01);
    Object2 obj(CT_startEx2(&u)), second(CT_startEx2(&u));
    t.Give(*obj, false);
    other.Give(*second, false);
    ct_LoopInitEx2(obj.get());
    ct_LoopInitEx2(second.get());
    ASSERT_EQ(obj->pfnCT_1Raster[0], &ct1R_LUT_Type10);
    constexpr int kCount = 3000;
    std::uniform_int_distribution<uint32_t> value(0, 4080);
    // A line of fresh colours through an emptied cache, so that every pixel is converted anew.
    const auto check = [&](Object2 &o, Type10Tables &tables, const char *step) {
        SCOPED_TRACE(step);
        // A colour has 24 bits, so no pixel can match the tag 0xFFFFFFFF and each slot counts as
        // empty.
        for (colcache_t &slot : o->lutparam[0].dt_ColorCache[0]) slot.dwcolor = 0xFFFFFFFFu;
        std::vector<uint8_t> src(3 * kCount), dst(4 * kCount);
        for (uint8_t &v : src) v = uint8_t(rng());
        ASSERT_EQ(CT_1RasterEx(o.get(), src.data(), dst.data(), 0, kCount, 0, 0, 0, 0), 0);
        for (int i = 0; i < kCount; ++i) {
            const auto want = tables.Expected(0, 0, src[3 * i], src[3 * i + 1], src[3 * i + 2]);
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(dst[4 * i + x], want[3 - x] & 0xFF) << "pixel " << i << " output " << x;
        }
    };
    check(obj, t, "first line");
    // One row of one table at a time takes new values: CBC, Dhalf, Corvit, Default, then the
    // limit's pre and post curves (in the object's own copy and in the steps' one).
    for (int table = 0; table < 6; ++table) {
        // Changes go round the channels as well: CBC changes in C, Dhalf in M, Corvit in Y and
        // Default in K, then the pre curve in C and the post curve in M.
        const int x = table % 4;
        if (table < 4) {
            // The object reads this very block, so a single write changes the tables for both the
            // kernel and the steps. The limit record was copied into the object, so its curves are
            // written twice.
            uint16_t *row = t.block(0, table) + x * CT_TABLE_ENTRIES;
            for (int i = 0; i < CT_TABLE_ENTRIES; ++i) row[i] = uint16_t(value(rng));
        } else {
            TORPARAM *tor = obj->ctParamMain.lpTORParam;
            uint32_t *mine = table == 4 ? tor->dwTORPreLut[x] : tor->dwTORPostLut[x];
            uint32_t *steps = table == 4 ? t.tor->dwTORPreLut[x] : t.tor->dwTORPostLut[x];
            for (int i = 0; i < CT_TABLE_ENTRIES; ++i) mine[i] = steps[i] = value(rng);
        }
        check(obj, t, (std::string("table changed ") + std::to_string(table)).c_str());
    }
    // The second object has other tables, so anything kept from the first would give wrong values
    // here, and the other way round on the line after.
    check(second, other, "another object's line");
    check(obj, t, "the first object's line again");
}

TEST(ColourTableType10, DefaultEntriesAreCutOnlyWithoutHighQuality) {
    std::mt19937 rng(3);
    Type10Tables t(rng, 4080);
    // Every fourth block is a Default table. With all its entries alike the result no longer
    // depends on the colour or on the steps before.
    for (int b = 0; b < 12; ++b)
        if (b % 4 == 3) std::fill(t.blocks[b].begin(), t.blocks[b].end(), 0x0ABC);
    UCparmEx u = Start2(0x01);
    Object2 obj(CT_startEx2(&u));
    t.Give(*obj, false);
    ct_LoopInitEx2(obj.get());
    // Each byte keeps the low half of 0x0ABC, which is 0xBC.
    EXPECT_EQ(CT_1colorEx(obj.get(), 0x123456, 0, 2), 0xBCBCBCBCu);
    UCparmEx uh = Start2(0x81);
    Object2 hq(CT_startEx2(&uh));
    t.Give(*hq, true);
    ct_LoopInitEx2(hq.get());
    uint32_t k, y, m, c;
    ASSERT_EQ(CT_1colorEx2(hq.get(), 0x56, 0x34, 0x12, &k, &y, &m, &c, 0, 2), 1);
    EXPECT_EQ(k, 0x0ABCu);
    EXPECT_EQ(c, 0x0ABCu);
    // A line of n high-quality pixels writes exactly 8 n bytes.
    std::vector<uint8_t> src(3 * 5, 0x40);
    // Room for seven pixels is given although five are converted, so values 20 to 27 must keep the
    // fill and reveal any write beyond the line.
    std::vector<uint16_t> dst(4 * 7, 0x5555);
    ASSERT_EQ(CT_1RasterEx(hq.get(), src.data(), reinterpret_cast<uint8_t *>(dst.data()), 0, 5, 0,
                           0, 0, 2),
              0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], 0x0ABC) << i;
    for (int i = 20; i < 28; ++i) EXPECT_EQ(dst[i], 0x5555) << i;
    // With skips: 8 zero bytes per skipped pixel, the middle right after the left ones.
    std::fill(dst.begin(), dst.end(), 0x5555);
    // Two left, three converted and one right pixel fill 8 + 12 + 4 = 24 values, so value 24 is
    // the first that must stay untouched.
    ASSERT_EQ(CT_1RasterEx(hq.get(), src.data(), reinterpret_cast<uint8_t *>(dst.data()), 2, 3, 1,
                           0, 0, 2),
              0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], 0) << i;
    for (int i = 8; i < 20; ++i) EXPECT_EQ(dst[i], 0x0ABC) << i;
    for (int i = 20; i < 24; ++i) EXPECT_EQ(dst[i], 0) << i;
    EXPECT_EQ(dst[24], 0x5555);
}

// A kind gets the type 10 kernel just when all its tables and the shared limit record are present;
// otherwise it falls back to the complement. Tables are taken away one at a time, with a new
// kernel choice after each change.
TEST(ColourTableType10, KernelChoiceNeedsEveryTable) {
    std::mt19937 rng(4);
    Type10Tables t(rng, 4080);
    UCparmEx u = Start2(0x01);
    Object2 obj(CT_startEx2(&u));
    t.Give(*obj, false);
    // The record stays owned by the object, so the pointer is kept here and put back once the
    // missing case has been checked.
    TORPARAM *limit = obj->ctParamMain.lpTORParam;
    obj->ctParamMain.lpTORParam = nullptr;
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->pfnCT_1Color[0], &ct1C_SIMPLE_2);
    obj->ctParamMain.lpTORParam = limit;
    // This table belongs to graphics alone, so text must keep its type 10 kernel while graphics
    // falls back. The limit record above serves all kinds.
    obj->gammalutparam[1].lpCorvitLUT = nullptr;
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->pfnCT_1Color[0], &ct1C_LUT_Type10);
    EXPECT_EQ(obj->pfnCT_1Color[1], &ct1C_SIMPLE_2);
    // CAD type 3 keeps types 9 and 10; CAD types 1 and 2 do not know them.
    obj->ucp.mode = 0x41;
    obj->dwCadModeType = 3;
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->pfnCT_1Color[2], &ct1C_LUT_Type10);
    obj->dwCadModeType = 1;
    ct_LoopInitEx2(obj.get());
    EXPECT_EQ(obj->pfnCT_1Color[2], &ct1C_SIMPLE_2);
}

// Reference of type 9 from the steps; C, M, Y, K.
std::array<uint32_t, 4> Type9Expected(int r, int g, int b, const uint16_t *table, uint32_t in,
                                      uint32_t out, uint32_t base) {
    // The complement is split into black and the rest: R 200, G 100, B 50 give 55, 155, 205, so K
    // is 55 and C, M, Y are 0, 100, 150.
    uint32_t v[4] = {255u - r, 255u - g, 255u - b, 0};
    v[3] = std::min({v[0], v[1], v[2]});
    for (int x = 0; x < 3; ++x) v[x] -= v[3];
    std::array<uint32_t, 4> res{v[0], v[1], v[2], v[3]};
    // Without a calibration table the split values are the result, with no shift by either depth.
    if (!table) return res;
    for (int x = 0; x < 4; ++x) {
        // The byte is stretched or cut to the input depth: 255 becomes 1020 at depth 10 and 63 at
        // depth 6. Planes follow each other at steps of 2^in entries.
        const uint32_t index = in >= 8 ? v[x] << (in - 8) : v[x] >> (8 - in);
        const uint32_t e = table[x * (1u << in) + index];
        // Depths above the base are shifted down to it, lower ones pass as they are. The base is 8
        // for bytes and 16 for high quality, so depth 12 divides by 16 in the first and changes
        // nothing in the second.
        res[x] = out >= base ? e >> (out - base) : e;
    }
    return res;
}

TEST(ColourTableType9, KernelsFollowTheStepsForEveryDepthAndRow) {
    std::mt19937 rng(9);
    struct Depths {
        uint32_t in, out;
    };
    // The depths cover both directions of the index shift, the limits 1 and 16 of the input and 31
    // of the output, and 18, which is shifted in high quality too.
    for (Depths d : {Depths{10, 12}, Depths{6, 6}, Depths{8, 8}, Depths{16, 16}, Depths{1, 31},
                     Depths{12, 18}}) {
        SCOPED_TRACE(d.in * 100 + d.out);
        const size_t n = size_t{1} << d.in;
        // Rows for graphics (ID 5) and images (IDs 2 and 6: the first serves); none for text.
        std::vector<uint8_t> big[3];
        for (auto &t : big) {
            t.resize(8 * n);
            for (uint8_t &v : t) v = uint8_t(rng());
        }
        USERCALIBTBL rows[3] = {
            {0, 5, 0, big[0].data()}, {0, 2, 0, big[1].data()}, {0, 6, 0, big[2].data()}};
        USERCALIBINFO info{3, d.in, d.out, rows};
        UCparmEx u = Start2(0x01);
        u.calib4.lpUserCalibInfo = &info;
        Object2 obj(CT_startEx2(&u));
        UCparmEx uh = Start2(0x81);
        uh.calib4.lpUserCalibInfo = &info;
        Object2 hq(CT_startEx2(&uh));
        // The start leaves other IDs in place, so type 9 has to be set for each kind before the
        // kernels are chosen.
        for (auto *o : {obj.get(), hq.get()})
            for (auto &id : o->dwColorTrasferID) id = 9;
        ct_LoopInitEx2(obj.get());
        ct_LoopInitEx2(hq.get());
        ASSERT_EQ(obj->pfnCT_1Color[0], &ct1C_LUT_Type9);
        ASSERT_EQ(hq->pfnCT_1ColorHQ[0], &ct1C_LUT_Type9HQ);
        const auto *own = obj->userCalibInfo.lpUserCalibTable;
        // The expected values use the object's own copies, which are already in the machine's byte
        // order; the given bytes are big-endian. Text has no row and therefore no table.
        const uint16_t *table[3] = {nullptr, static_cast<uint16_t *>(own[0].lpCalibrationTable),
                                    static_cast<uint16_t *>(own[1].lpCalibrationTable)};
        for (int i = 0; i < 600; ++i) {
            const int r = rng() % 256, g = rng() % 256, b = rng() % 256, kind = i % 3;
            const auto want = Type9Expected(r, g, b, table[kind], d.in, d.out, 8);
            ASSERT_EQ(CT_1colorEx(obj.get(), r | g << 8 | b << 16, i & 1, kind),
                      Pack(want[0] & 0xFF, want[1] & 0xFF, want[2] & 0xFF, want[3] & 0xFF));
            const auto wide = Type9Expected(r, g, b, table[kind], d.in, d.out, 16);
            uint32_t k, y, m, c;
            ASSERT_EQ(CT_1colorEx2(hq.get(), r, g, b, &k, &y, &m, &c, i & 1, kind), 1);
            ASSERT_EQ((std::array<uint32_t, 4>{c, m, y, k}), wide);
            // For text there are no rows to pass; the primitive without rows is covered by the
            // fixed points further down.
            if (table[kind]) {
                ct_LUT9(uint8_t(r), uint8_t(g), uint8_t(b), &c, &m, &y, &k,
                        const_cast<uint16_t *>(table[kind]),
                        const_cast<uint16_t *>(table[kind] + n),
                        const_cast<uint16_t *>(table[kind] + 2 * n),
                        const_cast<uint16_t *>(table[kind] + 3 * n), d.in, d.out);
                ASSERT_EQ((std::array<uint32_t, 4>{c, m, y, k}), want);
            }
        }
    }
}

// Lines of 512 pixels or more convert through tables of each channel made for the line, shorter
// ones colour by colour; both, in both precisions, must give the steps' values.
TEST(ColourTableType9, LinesFollowTheStepsInBothPrecisions) {
    std::mt19937 rng(19);
    struct Case {
        uint32_t in, out;
        int count;
    };
    // The counts lie on both sides of 512, with 511 and 512 as the exact border, so both ways of
    // converting a line are used.
    for (const Case &c : {Case{8, 8, 600}, Case{10, 12, 4000}, Case{6, 6, 512}, Case{16, 16, 600},
                          Case{1, 31, 600}, Case{12, 18, 511}, Case{10, 12, 100}}) {
        SCOPED_TRACE(testing::Message()
                     << c.in << "/" << c.out << " depths, " << c.count << " pixels");
        std::vector<uint8_t> big(8 * (size_t{1} << c.in));
        for (uint8_t &v : big) v = uint8_t(rng());
        USERCALIBTBL rows[1] = {{0, 2, 0, big.data()}};
        USERCALIBINFO info{1, c.in, c.out, rows};
        std::vector<uint8_t> src(3 * size_t(c.count));
        for (uint8_t &v : src) v = uint8_t(rng());
        for (bool hq : {false, true}) {
            UCparmEx u = Start2(hq ? 0x81 : 0x01);
            u.calib4.lpUserCalibInfo = &info;
            Object2 obj(CT_startEx2(&u));
            for (auto &id : obj->dwColorTrasferID) id = 9;
            ct_LoopInitEx2(obj.get());
            const auto *table = static_cast<const uint16_t *>(
                obj->userCalibInfo.lpUserCalibTable[0].lpCalibrationTable);
            std::vector<uint16_t> wide(4 * size_t(c.count));
            std::vector<uint8_t> bytes(4 * size_t(c.count));
            uint8_t *dst = hq ? reinterpret_cast<uint8_t *>(wide.data()) : bytes.data();
            // Kind 2 (images) has the rows; kind 0 (text) has none.
            for (int kind : {2, 0}) {
                ASSERT_EQ(CT_1RasterEx(obj.get(), src.data(), dst, 0, c.count, 0, 0, 0, kind), 0);
                for (int i = 0; i < c.count; ++i) {
                    const auto want =
                        Type9Expected(src[3 * i], src[3 * i + 1], src[3 * i + 2],
                                      kind == 2 ? table : nullptr, c.in, c.out, hq ? 16 : 8);
                    for (int x = 0; x < 4; ++x) {
                        // Outputs K, Y, M, C; bytes keep the low byte.
                        const uint32_t got = hq ? wide[4 * i + x] : bytes[4 * i + x];
                        const uint32_t expected = hq ? want[3 - x] : want[3 - x] & 0xFF;
                        ASSERT_EQ(got, expected) << (hq ? "high quality" : "bytes") << " kind "
                                                 << kind << " pixel " << i << " output " << x;
                    }
                }
            }
        }
    }
}

TEST(ColourTableType9, FixedPointsOfTheSteps) {
    // Depth 10 in, 12 out: 255 reads entry 1020 and divides it by 16; 6 and 6: entry 63 as it is.
    std::vector<uint16_t> t10(4 * 1024), t6(4 * 64);
    // Plane 3 is black and starts at entry 3072. All other entries are 0, so a wrong plane or
    // index gives 0 instead of 0x1230.
    t10[3 * 1024 + 1020] = 0x1230;
    t6[3 * 64 + 63] = 0x77;
    uint32_t c, m, y, k;
    ct_LUT9(0, 0, 0, &c, &m, &y, &k, &t10[0], &t10[1024], &t10[2048], &t10[3072], 10, 12);
    EXPECT_EQ(k, 0x123u);
    ct_LUT9(0, 0, 0, &c, &m, &y, &k, &t6[0], &t6[64], &t6[128], &t6[192], 6, 6);
    EXPECT_EQ(k, 0x77u);
    // No calibration without all four rows; black, white and red before calibration.
    ct_LUT9(0, 0, 0, &c, &m, &y, &k, &t6[0], nullptr, &t6[128], &t6[192], 6, 6);
    EXPECT_EQ((std::array<uint32_t, 4>{c, m, y, k}), (std::array<uint32_t, 4>{0, 0, 0, 255}));
    ct_LUT9(255, 0, 0, &c, &m, &y, &k, nullptr, nullptr, nullptr, nullptr, 8, 8);
    EXPECT_EQ((std::array<uint32_t, 4>{c, m, y, k}), (std::array<uint32_t, 4>{0, 255, 255, 0}));
    // High quality: 16 bits pass, 18 divide by 4, 12 pass.
    for (auto [out, want] : {std::pair{16u, 0x1230u}, {18u, 0x48Cu}, {12u, 0x1230u}}) {
        ct_LUT9HQ(0, 0, 0, &c, &m, &y, &k, &t10[0], &t10[1024], &t10[2048], &t10[3072], 10, out);
        EXPECT_EQ(k, want) << out;
    }
}

// ----- high quality against the byte kernels -----

TEST(ColourTableHighQuality, TypesSixToEightEqualTheByteKernelsUpToTheLastTable) {
    // The same nodes, curves and limits are given to a byte object and a high-quality one, so
    // their results may differ by nothing but the precision of the last table.
    std::mt19937 rng(68);
    for (int type : {6, 7, 8}) {
        SCOPED_TRACE(type);
        Nodes n1(type, rng, 255), n2(type, rng, 255);
        UCparm ub = Start1(0x01), uh = Start1(0x81);
        Object1 byte(CT_startEx(&ub)), hq(CT_startEx(&uh));
        std::vector<uint16_t> calib(3 * 4 * CT_TABLE_ENTRIES), add(9 * 1009);
        std::vector<uint8_t> gamma8(3 * 4 * CT_TABLE_ENTRIES);
        std::vector<uint16_t> gamma16(3 * 4 * CT_TABLE_ENTRIES);
        for (auto &v : calib) v = uint16_t(rng() % 4081);
        for (auto &v : add) v = uint16_t(rng() % 2000);
        // The wide gamma holds the same numbers as the byte gamma, so types 6 and 7, which end in
        // this table, must give equal values in both objects.
        for (size_t i = 0; i < gamma8.size(); ++i) gamma16[i] = gamma8[i] = uint8_t(rng());
        for (Object1 *o : {&byte, &hq}) {
            CTPARAMEX &rec = **o;
            const bool isHq = o == &hq;
            for (int k = 0; k < 3; ++k) {
                LUTPARAM &l = rec.lutparam[k];
                LUTPARAMHQ &h = rec.lutparamHQ[k];
                (isHq ? h.lpLut1 : l.lpLut1) = n1.data();
                (isHq ? h.lpLut2 : l.lpLut2) = n2.data();
                rec.dwColorTrasferID[k] = uint32_t(type);
                // The high-quality object already has these blocks from its start and they are
                // filled in place. The byte object has none, so it is given new ones, which its
                // end frees.
                for (int c = 0; c < 4; ++c)
                    std::memcpy(rec.lpdt_CalOutputTABLE3[k][c]
                                    ? rec.lpdt_CalOutputTABLE3[k][c]
                                    : (rec.lpdt_CalOutputTABLE3[k][c] =
                                           EngineBlock<uint16_t>(CT_TABLE_ENTRIES)),
                                &calib[(4 * k + c) * CT_TABLE_ENTRIES], 2 * CT_TABLE_ENTRIES);
                for (int c = 0; c < 3; ++c) {
                    rec.lpwAddDmaxTable[k][c] = EngineBlock<uint16_t>(1009);
                    std::memcpy(rec.lpwAddDmaxTable[k][c], &add[(3 * k + c) * 1009], 2 * 1009);
                }
                // The member is untyped because the two precisions read different entry sizes;
                // giving an object the other width would make it misread the table.
                rec.lpDitherGamma[k] = isHq
                                           ? static_cast<void *>(&gamma16[4 * k * CT_TABLE_ENTRIES])
                                           : &gamma8[4 * k * CT_TABLE_ENTRIES];
            }
            rec.TonerClipInfo = {4000, 3500, 4080, 3900};
        }
        ct_LoopInitEx(byte.get());
        ct_LoopInitEx(hq.get());
        // If a table were missing the kind would fall back to the complement, and the comparison
        // would no longer concern the type named in the trace.
        ASSERT_NE(hq->pfnCT_1ColorHQ[0], &ct1C_SIMPLEHQ);
        for (int i = 0; i < 3000; ++i) {
            const int r = rng() % 256, g = rng() % 256, b = rng() % 256, kind = i % 3;
            const int keep = (i / 3) % 2;
            const uint32_t one = CT_1colorEx(byte.get(), r | g << 8 | b << 16, keep, kind);
            uint32_t k, y, m, c;
            ASSERT_EQ(CT_1colorEx2(hq.get(), r, g, b, &k, &y, &m, &c, keep, kind), 1);
            if (type == 8) {
                // Type 8 ends in the calibration table, whose entries the byte kernel divides by 4
                // and cuts to a byte. An entry of 4080 becomes 1020, or 0x3FC, and leaves as 0xFC.
                ASSERT_EQ(one,
                          Pack((c / 4) & 0xFF, (m / 4) & 0xFF, (y / 4) & 0xFF, (k / 4) & 0xFF));
            } else {
                ASSERT_EQ(one, Pack(c, m, y, k));
            }
        }
        // Lines: the high-quality line equals its one-colour form pixel by pixel.
        std::vector<uint8_t> src(3 * 64);
        for (auto &v : src) v = uint8_t(rng());
        std::vector<uint16_t> line(4 * 64);
        ASSERT_EQ(CT_1RasterEx(hq.get(), src.data(), reinterpret_cast<uint8_t *>(line.data()), 0,
                               64, 0, 0, 1, 1),
                  0);
        // The line was converted with grey kept and kind 1, so the single calls use the same two
        // arguments. Black is the first and cyan the last of the four outputs.
        for (int p = 0; p < 64; ++p) {
            uint32_t k, y, m, c;
            CT_1colorEx2(hq.get(), src[3 * p], src[3 * p + 1], src[3 * p + 2], &k, &y, &m, &c, 1,
                         1);
            ASSERT_EQ(line[4 * p], k);
            ASSERT_EQ(line[4 * p + 3], c);
        }
        // The gamma tables belong to vectors that are destroyed before the objects, so the
        // pointers are removed while both are still valid.
        for (Object1 *o : {&byte, &hq})
            for (auto &kind : (*o)->lpDitherGamma) kind = nullptr;
    }
}

TEST(ColourTableHighQuality, TypeEightWithTheCreatedTablesGivesFullScale) {
    std::vector<uint8_t> nodes(16 * 16 * 16 * 4, 255);
    UCparm u = Start1(0x81);
    Object1 hq(CT_startEx(&u));
    for (auto &k : hq->dwColorTrasferID) k = 8;
    for (auto &l : hq->lutparamHQ) l.lpLut1 = l.lpLut2 = nodes.data();
    ct_LoopInitEx(hq.get());
    ASSERT_EQ(hq->pfnCT_1ColorHQ[0], &ct1C_LUT_Type8HQ);
    uint32_t k, y, m, c;
    // White would come from the fresh cache entry; any other colour is converted.
    ASSERT_EQ(CT_1colorEx2(hq.get(), 1, 2, 3, &k, &y, &m, &c, 0, 0), 1);
    EXPECT_EQ(k, 255u);
    EXPECT_EQ(c, 255u);
    // The nodes would give 255 for white as well, so the 0 expected for K tells that the preset
    // cache entry was used.
    ASSERT_EQ(CT_1colorEx2(hq.get(), 255, 255, 255, &k, &y, &m, &c, 0, 0), 1);
    EXPECT_EQ(k, 0u);
    // The one-colour kernel looks only at the low bytes of its components.
    uint32_t k2, y2, m2, c2;
    // The low bytes are 1, 2 and 3, the colour converted above, so the result has to be the same.
    ct1C_LUT_Type8HQ(hq.get(), 0x101, 0x202, 0x303, &k2, &y2, &m2, &c2, 0, 0);
    EXPECT_EQ(k2, 255u);
    uint32_t cc[4];
    // The primitive is called with the object's own rows but sees no cache, so this value comes
    // from the nodes themselves.
    ct_LUT8HQ(nodes.data(), 9, 9, 9, &cc[0], &cc[1], &cc[2], &cc[3], hq->lpdt_CalOutputTABLE3[0][0],
              hq->lpdt_CalOutputTABLE3[0][1], hq->lpdt_CalOutputTABLE3[0][2],
              hq->lpdt_CalOutputTABLE3[0][3]);
    EXPECT_EQ(cc[3], 255u);
    // Without its high-quality node tables the type falls back to the complement.
    for (auto &l : hq->lutparamHQ) l.lpLut2 = nullptr;
    ct_LoopInitEx(hq.get());
    EXPECT_EQ(hq->pfnCT_1ColorHQ[0], &ct1C_SIMPLEHQ);
}

TEST(ColourTableHighQuality, GreyToBlackRunsThroughTheKindsKernels) {
    UCparm u = Start1(0x01);
    Object1 obj(CT_startEx(&u));
    // Grey becomes black by the complement: 255 - 0x20 is 0xDF, and 0x40 gives 0xBF in the line
    // below.
    EXPECT_EQ(CT_GrayToK1colorEx(obj.get(), 0x20, 1), 0xDFu);
    uint8_t src[4] = {0, 0, 0x20, 0x40}, dst[6];
    std::fill(std::begin(dst), std::end(dst), 0xAA);
    // Two left, two converted and one right pixel write five bytes, one for each pixel. The sixth
    // keeps the fill, and 1 means success.
    EXPECT_EQ(CT_GrayToK1RasterEx(obj.get(), src, dst, 2, 2, 1, 1), 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[2], 0xDF);
    EXPECT_EQ(dst[3], 0xBF);
    EXPECT_EQ(dst[4], 0);
    EXPECT_EQ(dst[5], 0xAA);
}

// Starts and ends objects with as many owned parts as the tests can give them: sub-objects,
// calibration copies, additional parameters, a limit record and an edge record. Repeated a
// thousand times, a block freed twice or lost has many chances to show in a checked build.
TEST(ColourTableObject, ThousandCyclesOfBothVersionsRunClean) {
    std::vector<uint8_t> given = BigEndianTable(8);
    USERCALIBTBL rows[3] = {{1, 0, 0, given.data()}, {1, 1, 0, given.data()}, {1, 2, 0, nullptr}};
    USERCALIBINFO info{3, 8, 8, rows};
    TONERTUNEPARAM tune{0, {}};
    TONERSAVEPARAM save{1, 2};
    CMS_ADDITIONALPARAM extra{{&tune, &save, nullptr, nullptr, nullptr}};
    for (int i = 0; i < 1000; ++i) {
        // Bit 0 of the counter picks colour and bit 1 high quality, so four rounds go through the
        // modes 0x00, 0x01, 0x80 and 0x81.
        const int16_t mode = int16_t((i & 1) | (i & 2 ? 0x80 : 0));
        UCparm u1 = Start1(mode);
        CTPARAMEX *v1 = CT_startExExt(&u1, "Zorvan LBP-C510 TEMSLX", 0xD000, nullptr);
        ASSERT_NE(v1, nullptr);
        GiveSubObjects(*v1, {{0x8101, 1, 0, 1, 2, 3, 4}});
        UCparmEx u2 = Start2(mode);
        u2.calib4.lpUserCalibInfo = &info;
        u2.lpAdditionalParam = &extra;
        CTPARAMEX2 *v2 = CT_startExExt2(&u2, "Zorvan LBP-C510 TEMSLX", 0xD000, nullptr);
        ASSERT_NE(v2, nullptr);
        GiveSubObjects(*v2, {{0x8201, 1, 1, 1, 2, 3, 4}});
        v2->ctParamMain.lpTORParam = EngineBlock<TORPARAM>();
        v2->lpEdge = EngineBlock<CTPARAMEX2>();
        std::memcpy(v2->lpEdge, v2, sizeof *v2);
        // The edge borrows the main record's sub-object pair and owns nothing else.
        v2->lpEdge->lpEdge = nullptr;
        ct_LoopInitEx(v1);
        ct_LoopInitEx2(v2);
        uint8_t src[12] = {1, 2, 3}, dst[32];
        // Type 0x8211 is row 0x8201 with the edge bit. The result is not checked because the four
        // modes need not all have a line kernel. Two pixels take at most 16 bytes, which dst
        // holds.
        CT_1RasterEx(v2, src, dst, 0, 2, 0, 0, 0, 0x8211);
        // The end returns 1 for a real object and 0 for null. Bare pointers are used so that this
        // result can be seen.
        EXPECT_EQ(CT_endExExt(v1), 1);
        EXPECT_EQ(CT_endExExt(v2), 1);
    }
}

}  // namespace
