// The colour-processing API: flat arguments become the engines' start records, and each
// conversion forwards one call to its engine.
#include "colour/WRAPPER/zrapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "colour/CMLIB32/ctobj.h"
#include "colour/CMLIB32/htobj.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/QEMVX/cms_obj.h"
#include "colour/TNL/tnl.h"
#include "colour/ZvXPKE/ke_object.h"
#include "colour/common/colour_state.h"

// Each start builds a record on the stack, adds a temporary data folder where the engine takes
// one, and hands the engine's object back as an opaque pointer. Later calls pass that object on
// with one line, plane or pixel and map the engine's own result code to 1 or 0. A failed start
// gives null and leaves nothing to terminate. Enhancement differs in shape: its object is this
// pair of pointers, its check and line calls answer 0, 1 or -1, and a line can run only after
// zrkeCheckParameter has accepted an image.
struct ZRKETable {
    tagKEWork *pKEObj;
    KEImage *pKEImageObj;
};

namespace {

constexpr const char *kCorrectGrayMark = "*ZVCMCorrectGray";
// Indexed by nSourceProfile, so the order of the rows is part of the API: 4 gives ZVZ008.ICC. A
// new row also needs the upper bound in SetObjectSettings raised.
constexpr const char *srcProfileName[] = {"ZRVSRGBA.ICC", "ZVZ005.ICC", "ZVZ006.ICC",
                                          "ZVZ007.ICC",   "ZVZ008.ICC", "ZVZSRGBA.ICC",
                                          "ZVZSRGBC.ICC"};
// Counts the terminator, so the longest joined folder has 1023 bytes. "/qlm" takes four of them,
// which leaves 1019 for the caller's data folder.
constexpr std::size_t kWideFolderChars = 1024;

// Cuts the near-white correction mark off a printer name and switches the correction on.
void delete_correct_gray(char *name) {
    if (name == nullptr) return;
    // Everything from the first mark on is dropped: "Office*ZVCMCorrectGray" becomes "Office". The
    // cut is made in the caller's own buffer, so the name must be writable.
    if (char *mark = std::strstr(name, kCorrectGrayMark)) {
        *mark = '\0';
        // The flag belongs to no start record or object. A name without the mark leaves it as it
        // was.
        zv::colour::SetCorrectGrayFlag();
    }
}

// The engines' folder: the caller's data folder with "/qlm"; none when the caller gave none.
// Alive for one start.
struct DataFolder {
    // Owns the joined path. What get() returns dies with this object, so the folder has to be
    // declared in the function that makes the start call.
    std::unique_ptr<char[]> text;
    // Tells a failed allocation from a caller without a folder, since text is null in both cases.
    // Only the first stops a start.
    bool failed = false;
    explicit DataFolder(const char *dataDir) {
        if (dataDir == nullptr) return;
        // Four characters for "/qlm" and one for the terminator: "/data" has 5, so 10 bytes hold
        // "/data/qlm" and its zero.
        const std::size_t size = std::strlen(dataDir) + 5;
        text.reset(new (std::nothrow) char[size]);
        if (!text) {
            failed = true;
            return;
        }
        std::snprintf(text.get(), size, "%s%s", dataDir, "/qlm");
    }
    char *get() const { return text.get(); }
};

// A null param keeps the zeros that copyZRCMSInfo has put in the record. The longest profile name
// has 12 characters, so the 14 bytes copied take in its terminator.
void SetObjectSettings(TNL &tnl, const ZRObjCmsParam *param) {
    if (param == nullptr) return;
    tnl.ColorCorrectionMode = char(param->bCorrectionMode);
    tnl.MatchingOption = char(param->bMatchingMethod);
    tnl.GammaLevel = char(param->bGammaValue);
    // A profile row outside the table names no profile.
    if (param->bCorrectionMode == 1 && param->nSourceProfile >= 0 && param->nSourceProfile <= 6)
        std::strncpy(tnl.SourceFname, srcProfileName[param->nSourceProfile], 14);
}

// Fills the device and matching records; false when the folder does not fit the wide folder.
bool copyZRCMSInfo(CMMDEVMODE &dev, CMSDATA &cms, short colorMode, short resolution,
                   const ZRObjCmsParam *image, const ZRObjCmsParam *graphics,
                   const ZRObjCmsParam *text, const char *folder, wchar_t *wideFolder) {
    dev = CMMDEVMODE{};
    dev.dmColor = colorMode;
    dev.ColorDepth = 1;
    dev.ResolutionY = resolution;
    dev.ResolutionX = resolution;
    // Must come before the three SetObjectSettings calls, which leave members unwritten for a null
    // record or when no profile applies.
    std::memset(&cms, 0, sizeof cms);
    cms.wVersion = 512;
    // The slots run text, graphics, image, the reverse of the parameter order. All three
    // parameters have one type, so a swap would compile and give one object kind the settings of
    // another.
    SetObjectSettings(cms.OBJECT[0].tnl, text);
    SetObjectSettings(cms.OBJECT[1].tnl, graphics);
    SetObjectSettings(cms.OBJECT[2].tnl, image);
    // Without a data folder the engine still gets a valid wide pointer, to an empty string.
    wideFolder[0] = L'\0';
    if (folder == nullptr) return true;
    // A cut folder would name another path.
    if (std::strlen(folder) >= kWideFolderChars) return false;
    toExUNICODE(wideFolder, folder);
    return true;
}

// Runs a matching start with a lookup-ID record of the engine's form and hands the IDs back.
template <typename Start>
ZRXJObj *StartMatching(ZRLUTInfo *pLutInfo, Start start) {
    // The engine writes to this local record only if the caller asked for IDs; otherwise it gets
    // null. The IDs are then copied member by member, so LUTID and ZRLUTInfo need not be laid out
    // alike.
    LUTID ids{};
    void *obj = start(pLutInfo != nullptr ? &ids : nullptr);
    // A failed start leaves the caller's pLutInfo untouched.
    if (obj == nullptr) return nullptr;
    // The engine's record lives only for this start; the object must not keep its address.
    static_cast<DRASK_OBJ *>(obj)->lpLutID = nullptr;
    if (pLutInfo != nullptr) {
        pLutInfo->Text = ids.Text;
        pLutInfo->Graphics = ids.Graphics;
        pLutInfo->Image = ids.Image;
    }
    return obj;
}

// Common body of both matching starts; second selects PrepareCMExExt2, which also takes extra. The
// folder, both records and the wide buffer are released on return, so they serve the start call
// alone.
ZRXJObj *CmsStart(char *pPrtName, short nColorMode, short nResolution, ZRObjCmsParam *pImage,
                  ZRObjCmsParam *pGraphics, ZRObjCmsParam *pText, ZRLUTInfo *pLutInfo, short nPdlId,
                  char *pDataDir, CMS_ADDITIONALPARAM *extra, bool second) {
    DataFolder folder(pDataDir);
    if (folder.failed) return nullptr;
    CMMDEVMODE dev;
    CMSDATA cms;
    auto wide = std::make_unique<wchar_t[]>(kWideFolderChars);
    if (!copyZRCMSInfo(dev, cms, nColorMode, nResolution, pImage, pGraphics, pText, folder.get(),
                       wide.get()))
        return nullptr;
    return StartMatching(pLutInfo, [&](LUTID *ids) {
        // The wide folder is passed twice and the byte folder once. The cast brings back IDs above
        // 32767 that arrive as negative shorts: -1 becomes 65535.
        return second ? PrepareCMExExt2(&dev, &cms, wide.get(), wide.get(), ids, pPrtName,
                                        uint16_t(nPdlId), nullptr, folder.get(), extra)
                      : PrepareCMExExt(&dev, &cms, wide.get(), wide.get(), ids, pPrtName,
                                       uint16_t(nPdlId), nullptr, folder.get());
    });
}

// The members both start records share.
template <typename Start>
void FillStart(Start &u, short mode, short orientation, short paper, ZRLUTInfo *lut, short text,
               short graphics, short image) {
    // The lookup-ID record goes in by address, not through a local copy as in StartMatching, so it
    // must stay valid at least until the start returns. The dither slots run text, graphics,
    // image.
    u.mode = mode;
    u.iOrientation = orientation;
    u.iPaperSize = paper;
    u.lpLutID = lut;
    u.ditherEx[0] = text;
    u.ditherEx[1] = graphics;
    u.ditherEx[2] = image;
}

// Gives all four colours a coverage of 100 when the caller has no calibration record; the zeroed
// start record would otherwise carry 0.
void DefaultCoverages(CALIB3 &c) {
    c.dwCoverage_Y = c.dwCoverage_M = c.dwCoverage_C = c.dwCoverage_K = 100;
}

// Taking a reference to an array of exactly 14 makes the compiler refuse a list of another length.
// Null entries are fine, as free ignores them.
void FreeCalib3Tables(void *const (&tables)[14]) {
    for (void *t : tables) std::free(t);
}

// Frees the tables but not the record, which the caller of this helper frees afterwards. One body
// serves ZRCalib3 and ZRCalib4 because both use the same fourteen member names. The record must
// not be null.
template <typename Rec>
void FreeFourteen(Rec *r) {
    void *const tables[14] = {
        r->pDhalf_Y_Current,        r->pDhalf_M_Current,       r->pDhalf_C_Current,
        r->pDhalf_K_Current,        r->pVELTRAlite_Y,          r->pVELTRAlite_M,
        r->pVELTRAlite_C,           r->pVELTRAlite_K,          r->pDhalf_Y_SoftCalib,
        r->pDhalf_M_SoftCalib,      r->pDhalf_C_SoftCalib,     r->pDhalf_K_SoftCalib,
        r->pCalibTable_SoftCalib_0, r->pCalibTable_SoftCalib_1};
    FreeCalib3Tables(tables);
}

// Works from the innermost blocks outward: each level is reached through the one freed after it,
// so another order would read freed memory.
void FreeCalib4(ZRCalib4 *c) {
    if (c == nullptr) return;
    FreeFourteen(c);
    if (USERCALIBINFO *info = c->pUserCalibInfo) {
        // A null array may come with a non-zero count; without this test the loop would read
        // through null.
        if (info->lpUserCalibTable != nullptr)
            for (uint64_t i = 0; i < info->dwCalibrationTableNum; ++i)
                std::free(info->lpUserCalibTable[i].lpCalibrationTable);
        std::free(info->lpUserCalibTable);
        std::free(info);
    }
    std::free(c);
}

ZRBool Ok(bool b) {
    return b ? 1 : 0;
}

// Folds the engine's codes into three answers: 0 for success, 1 for the three codes named here, -1
// for everything else.
int KeAnswer(int engine) {
    if (engine == 0) return 0;
    if (engine == KE_ERR_SIZE || engine == KE_THROUGH || engine == KE_ERR_ROP) return 1;
    return -1;
}

}  // namespace

extern "C" {

// Copies pointers, not tables, as do the record copies below, so the tables still belong to the
// caller's record. The members are set by position and must follow the order in CALIB.
void copyCalib(CALIB *dst, const ZRCalib *src) {
    *dst = {src->pY, src->pM, src->pC, src->pK};
}

// Set by position too: the soft calibration tables come first here and the current ones last.
void copyCalib2(CALIB2 *dst, const ZRCalib2 *src) {
    *dst = {src->pDhalf_Y_SoftCalib, src->pDhalf_M_SoftCalib,    src->pDhalf_C_SoftCalib,
            src->pDhalf_K_SoftCalib, src->pCalibTable_SoftCalib, src->pDhalf_Y_Current,
            src->pDhalf_M_Current,   src->pDhalf_C_Current,      src->pDhalf_K_Current};
}

// Inside the braces an implicit narrowing would not compile, hence the casts that bring the
// coverages to 32 bits.
void copyCalib3(CALIB3 *dst, const ZRCalib3 *src) {
    *dst = {src->pDhalf_Y_Current,
            src->pDhalf_M_Current,
            src->pDhalf_C_Current,
            src->pDhalf_K_Current,
            src->pVELTRAlite_Y,
            src->pVELTRAlite_M,
            src->pVELTRAlite_C,
            src->pVELTRAlite_K,
            src->pDhalf_Y_SoftCalib,
            src->pDhalf_M_SoftCalib,
            src->pDhalf_C_SoftCalib,
            src->pDhalf_K_SoftCalib,
            src->pCalibTable_SoftCalib_0,
            src->pCalibTable_SoftCalib_1,
            uint32_t(src->dwCoverage_Y),
            uint32_t(src->dwCoverage_M),
            uint32_t(src->dwCoverage_C),
            uint32_t(src->dwCoverage_K),
            src->chFvalue_Y,
            src->chFvalue_M,
            src->chFvalue_C,
            src->chFvalue_K};
}

void copyCalib4ToCalib3(CALIB3 *dst, const ZRCalib4 *src) {
    // The first members of the two records are laid out alike.
    static_assert(offsetof(ZRCalib4, chFvalue_K) == offsetof(ZRCalib3, chFvalue_K));
    // The block copy ends with chFvalue_K, and the + 1 takes in that last byte. The assertion
    // compares a single offset, so the members before it have to be kept in the same order in both
    // records by hand.
    ZRCalib3 part;
    std::memcpy(&part, src, offsetof(ZRCalib3, chFvalue_K) + 1);
    copyCalib3(dst, &part);
}

// Fills the front of CALIB4 by way of a CALIB3, then adds the user calibration pointer. Nothing
// else in dst is written, so it should arrive zeroed, as it does from zrctInitialize2.
void copyCalib4(CALIB4 *dst, const ZRCalib4 *src) {
    CALIB3 part;
    copyCalib4ToCalib3(&part, src);
    static_assert(offsetof(CALIB4, chFvalue_K) == offsetof(CALIB3, chFvalue_K));
    std::memcpy(dst, &part, offsetof(CALIB3, chFvalue_K) + 1);
    // Shared by address: the block still belongs to src, and zrctFreeCalib frees it from there.
    dst->lpUserCalibInfo = src->pUserCalibInfo;
}

ZRXJObj *zrcmsInitialize(char *pPrtName, short nColorMode, short nResolution, ZRObjCmsParam *pImage,
                         ZRObjCmsParam *pGraphics, ZRObjCmsParam *pText, ZRLUTInfo *pLutInfo,
                         short nPdlId, char *pDataDir) {
    // Has to run before the start, so that the engine gets the name without the mark.
    delete_correct_gray(pPrtName);
    return CmsStart(pPrtName, nColorMode, nResolution, pImage, pGraphics, pText, pLutInfo, nPdlId,
                    pDataDir, nullptr, false);
}

ZRXJObj *zrcmsInitialize2(char *pPrtName, short nColorMode, short nResolution,
                          ZRObjCmsParam *pImage, ZRObjCmsParam *pGraphics, ZRObjCmsParam *pText,
                          ZRLUTInfo *pLutInfo, short nPdlId, char *pDataDir, short nParamCount,
                          void *pParamInfo) {
    CMS_ADDITIONALPARAM extra{};
    // Holds the parameter words for the length of this call. The extra record points in here, not
    // at the caller's memory.
    uint32_t copies[3][2] = {};
    const auto *entries = static_cast<const ZRAddParam *>(pParamInfo);
    for (short i = 0; entries != nullptr && i < nParamCount; ++i) {
        const ZRAddParam &e = entries[i];
        // An entry with no data or with an ID outside 1 to 3 is skipped and does not fail the
        // start.
        if (e.pParam == nullptr || e.paramID < 1 || e.paramID > 3) continue;
        // Reads eight bytes. ID 2 fills copies[1] and sets lpParam[1]; if an ID comes twice the
        // later entry wins, and the slot of an ID that does not come stays null.
        std::memcpy(copies[e.paramID - 1], e.pParam, sizeof copies[0]);
        extra.lpParam[e.paramID - 1] = copies[e.paramID - 1];
    }
    return CmsStart(pPrtName, nColorMode, nResolution, pImage, pGraphics, pText, pLutInfo, nPdlId,
                    pDataDir, &extra, true);
}

// Success is an engine answer of exactly 1, here and in the two line matches below; any other code
// becomes 0.
ZRBool zrcmsTerminate(ZRXJObj *obj) {
    return Ok(FinishCMExt(obj) == 1);
}

ZRBool zrcmsMatchLine(ZRXJObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels, int nObjType,
                      short nOrder) {
    return Ok(ExecuteCMLine(obj, pSrc, pDst, nPixels, nObjType, nOrder) == 1);
}

// The colour travels as one 32-bit word, so pRGB needs four bytes that can be read and written,
// not three. memcpy spares the caller any alignment. The engine returns the colour itself and no
// status, so the answer is 1 in every case.
ZRBool zrcmsMatchPixel(ZRXJObj *obj, ZRByte *pRGB, int nObjType, short nOrder) {
    uint32_t pixel;
    std::memcpy(&pixel, pRGB, 4);
    pixel = ExecuteCM(obj, pixel, nObjType, nOrder);
    std::memcpy(pRGB, &pixel, 4);
    return 1;
}

ZRBool zrcmsMatchLineForTruth(ZRXJObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels, short nOrder) {
    return Ok(ExecuteCMLineForTruth(obj, pSrc, pDst, nPixels, nOrder) == 1);
}

// Needs four bytes at pRGB for the same reason as zrcmsMatchPixel.
ZRBool zrcmsMatchPixelForTruth(ZRXJObj *obj, ZRByte *pRGB, short nOrder) {
    uint32_t pixel;
    std::memcpy(&pixel, pRGB, 4);
    pixel = ExecuteCMForTruth(obj, pixel, nOrder);
    std::memcpy(pRGB, &pixel, 4);
    return 1;
}

// Uses neither the object nor the object kind. Order 0 copies the pixels, order 3 turns them into
// grey, and any other order answers 0 with the target untouched.
ZRBool zrcmsNoMatchLine(ZRXJObj *, ZRByte *pSrc, ZRByte *pDst, int nPixels, int, short nOrder) {
    if (nOrder == 0) {
        // memmove allows source and target to overlap. The test keeps a negative count from
        // turning into a huge size.
        if (nPixels > 0) std::memmove(pDst, pSrc, std::size_t(nPixels) * 3);
        return 1;
    }
    if (nOrder == 3) {
        // Also works in place, because writing never overtakes reading: pixel 2 reads bytes 6 to 8
        // and writes byte 2.
        for (int i = 0; i < nPixels; ++i)
            pDst[i] = GrayConv_sRGB2sGray(pSrc[3 * i], pSrc[3 * i + 1], pSrc[3 * i + 2]);
        return 1;
    }
    return 0;
}

ZRCTObj *zrctInitialize(char *pPrtName, short nMode, short nOrientation, short nPaperSize,
                        short nCalibVer, void *pCalib, ZRLUTInfo *pLutInfo, short nPdlId,
                        char *pDataDir) {
    DataFolder folder(pDataDir);
    if (folder.failed) return nullptr;
    UCparm u{};
    // Any mode but 1 becomes 0 here, whereas zrctInitialize2 passes the mode on as given.
    u.mode = nMode == 1 ? 1 : 0;
    u.iOrientation = nOrientation;
    u.iPaperSize = nPaperSize;
    u.lpLutID = pLutInfo;
    // All three object kinds get the same fixed dither setting; zrctInitialize2 lets the caller
    // choose each.
    u.ditherEx[0] = u.ditherEx[1] = u.ditherEx[2] = 128;
    // Only nCalibVer tells what pCalib points to, so a wrong version reads the memory as another
    // record. Versions 0 and 1 without a record leave the zeros in place.
    if (nCalibVer == 0 && pCalib != nullptr) copyCalib(&u.calib, static_cast<ZRCalib *>(pCalib));
    if (nCalibVer == 1 && pCalib != nullptr)
        copyCalib2(&u.calib2[0], static_cast<ZRCalib2 *>(pCalib));
    if (nCalibVer == 2) {
        if (pCalib != nullptr)
            copyCalib3(&u.calib3, static_cast<ZRCalib3 *>(pCalib));
        else
            DefaultCoverages(u.calib3);
    }
    return CT_startExExt(&u, pPrtName, uint16_t(nPdlId), folder.get());
}

ZRCTObj *zrctInitialize2(char *pPrtName, short nMode, short nOrientation, short nPaperSize,
                         short nDitherText, short nDitherGraphics, short nDitherImage,
                         short nCalibVer, void *pCalib, ZRLUTInfo *pLutInfo, short nPdlId,
                         char *pDataDir) {
    delete_correct_gray(pPrtName);
    DataFolder folder(pDataDir);
    if (folder.failed) return nullptr;
    // Versions up to 2 fit in UCparm. Later ones need the larger UCparmEx and its own start
    // function; a version above 4 starts there with no calibration data.
    if (nCalibVer <= 2) {
        UCparm u{};
        FillStart(u, nMode, nOrientation, nPaperSize, pLutInfo, nDitherText, nDitherGraphics,
                  nDitherImage);
        // Comes before the copies, so that a version 2 record replaces these values with its own.
        DefaultCoverages(u.calib3);
        if (pCalib != nullptr) {
            if (nCalibVer == 0) copyCalib(&u.calib, static_cast<ZRCalib *>(pCalib));
            if (nCalibVer == 1) copyCalib2(&u.calib2[0], static_cast<ZRCalib2 *>(pCalib));
            if (nCalibVer == 2) copyCalib3(&u.calib3, static_cast<ZRCalib3 *>(pCalib));
        }
        return CT_startExExt(&u, pPrtName, uint16_t(nPdlId), folder.get());
    }
    UCparmEx u{};
    FillStart(u, nMode, nOrientation, nPaperSize, pLutInfo, nDitherText, nDitherGraphics,
              nDitherImage);
    if (nCalibVer == 3 || nCalibVer == 4) {
        ZRCalib4 *calib = nullptr;
        if (nCalibVer == 3) {
            calib = static_cast<ZRCalib4 *>(pCalib);
        } else if (pCalib != nullptr) {
            // Version 4 wraps a version 3 record together with additional parameters. Their
            // address is passed on even when the wrapped record is null.
            auto *plus = static_cast<ZRCalib4Plus *>(pCalib);
            calib = plus->pZRCalib4;
            u.lpAdditionalParam = plus->pAddtionalParam;
        }
        // Takes the place of a missing record: no tables, coverage 100. Both copies below take its
        // values, so it may go out of scope before the engine starts.
        ZRCalib4 fallback{};
        fallback.dwCoverage_Y = fallback.dwCoverage_M = fallback.dwCoverage_C =
            fallback.dwCoverage_K = 100;
        if (calib == nullptr) calib = &fallback;
        copyCalib4ToCalib3(&u.calib3, calib);
        copyCalib4(&u.calib4, calib);
    }
    return CT_startExExt2(&u, pPrtName, uint16_t(nPdlId), folder.get());
}

// The tables must come from the malloc family. Versions 0 and 1 free the tables only, versions 2
// to 4 the record as well. Records copied for a start share these tables, so call this once the
// engine no longer needs them.
void zrctFreeCalib(short nCalibVer, void *pCalib) {
    if (pCalib == nullptr) return;
    switch (nCalibVer) {
        case 0: {
            auto *c = static_cast<ZRCalib *>(pCalib);
            for (char *t : {c->pY, c->pM, c->pC, c->pK}) std::free(t);
            break;
        }
        case 1: {
            auto *c = static_cast<ZRCalib2 *>(pCalib);
            for (char *t : {c->pDhalf_Y_SoftCalib, c->pDhalf_M_SoftCalib, c->pDhalf_C_SoftCalib,
                            c->pDhalf_K_SoftCalib, c->pCalibTable_SoftCalib, c->pDhalf_Y_Current,
                            c->pDhalf_M_Current, c->pDhalf_C_Current, c->pDhalf_K_Current})
                std::free(t);
            break;
        }
        case 2:
            FreeFourteen(static_cast<ZRCalib3 *>(pCalib));
            std::free(pCalib);
            break;
        case 3: FreeCalib4(static_cast<ZRCalib4 *>(pCalib)); break;
        case 4: {
            auto *plus = static_cast<ZRCalib4Plus *>(pCalib);
            FreeCalib4(plus->pZRCalib4);
            if (CMS_ADDITIONALPARAM *extra = plus->pAddtionalParam) {
                // Each entry must be null or a heap block of its own, unlike the stack copies that
                // zrcmsInitialize2 sets up in the same kind of record.
                for (void *p : extra->lpParam) std::free(p);
                std::free(extra);
            }
            std::free(plus);
            break;
        }
        default: break;
    }
}

// Here only -1 means failure, so an engine answer of 0 is a success; in zrctGrayToKLine 0 is the
// failure.
ZRBool zrctConvertLine(ZRCTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels, int nKeepGray,
                       int nObjType, int nOrder) {
    return Ok(CT_1RasterEx(obj, pSrc, pDst, 0, nPixels, 0, nOrder, nKeepGray, nObjType) != -1);
}

ZRBool zrctGrayToKLine(ZRCTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels, int nObjType) {
    return Ok(CT_GrayToK1RasterEx(obj, pSrc, pDst, 0, nPixels, 0, nObjType) != 0);
}

void zrctTerminate(ZRCTObj *obj) {
    CT_endExExt(obj);
}

namespace {

ZRHTObj *HtStart(char *pPrtName, short nMode, short nOrientation, short nPaperSize, short text,
                 short graphics, short image, int nHpos, int nPixels, short nPdlId,
                 char *pDataDir) {
    DataFolder folder(pDataDir);
    if (folder.failed) return nullptr;
    UCparm u{};
    u.mode = nMode;
    u.iOrientation = nOrientation;
    u.iPaperSize = nPaperSize;
    u.ditherEx[0] = text;
    u.ditherEx[1] = graphics;
    u.ditherEx[2] = image;
    void *obj = HT_startExExt(&u, pPrtName, uint16_t(nPdlId), folder.get());
    // Sets position and width at once, so the object is ready for its first line. zrhtFuncInit
    // makes the same call later with new values.
    if (obj != nullptr) HT_FuncInit(obj, nHpos, 0, nPixels, 0, nullptr);
    return obj;
}

}  // namespace

ZRHTObj *zrhtInitialize(char *pPrtName, short nMode, short nOrientation, short nPaperSize,
                        short nDither, int nHpos, int nPixels, short nPdlId, char *pDataDir) {
    delete_correct_gray(pPrtName);
    return HtStart(pPrtName, nMode, nOrientation, nPaperSize, nDither, nDither, nDither, nHpos,
                   nPixels, nPdlId, pDataDir);
}

ZRHTObj *zrhtInitialize2(char *pPrtName, short nMode, short nOrientation, short nPaperSize,
                         short nDitherText, short nDitherGraphics, short nDitherImage, int nHpos,
                         int nPixels, short nPdlId, char *pDataDir) {
    return HtStart(pPrtName, nMode, nOrientation, nPaperSize, nDitherText, nDitherGraphics,
                   nDitherImage, nHpos, nPixels, nPdlId, pDataDir);
}

void zrhtFuncInit(ZRHTObj *obj, int nHpos, int nPixels) {
    HT_FuncInit(obj, nHpos, 0, nPixels, 0, nullptr);
}

// Moves the source to the first byte of the wanted colour: with nColor 2 the engine starts at the
// third byte. zrhtConvertLineForMCD passes the source unmoved; both hand nColor on as well.
void zrhtConvertLine(ZRHTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nColor, int nVpos,
                     int nObjType) {
    HT_1RasterEx(obj, pSrc + nColor, pDst, nColor, nVpos, nObjType);
}

void zrhtConvertLineForMCD(ZRHTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nColor, int nVpos,
                           int nObjType) {
    HT_1RasterEx(obj, pSrc, pDst, nColor, nVpos, nObjType);
}

int zrhtGetDither(ZRHTObj *obj, void *pMatrixData, int nAngle, int nObjType) {
    return HT_GetMatrixEx2(obj, pMatrixData, nAngle, 0, nObjType);
}

void zrhtTerminate(ZRHTObj *obj) {
    HT_endExExt(obj);
}

ZRTNLObj *zrtnlInitialize(char *pPrtName, short nTarget, short nXaddress, short nYaddress,
                          short nBrightness, short nContrast, short nPdlId) {
    UCparm u{};
    TNL_Global *obj = TNL_startExt(&u, pPrtName, uint16_t(nPdlId));
    if (obj == nullptr) return nullptr;
    // Defaults come first, then the colour point, then the curves. The first step that answers 0
    // stops the chain and the object is ended, so a half-set one never reaches the caller.
    const int defaults = nTarget != 0 ? TNL_SetDefaultForDisplay(obj, nullptr)
                                      : TNL_SetDefaultForPrinter(obj, nullptr);
    if (!defaults || !TNL_SetColor(obj, nXaddress, nYaddress) ||
        !TNL_SetLC(obj, nBrightness, nContrast)) {
        TNL_endExt(obj);
        return nullptr;
    }
    return obj;
}

void zrtnlTerminate(ZRTNLObj *obj) {
    TNL_endExt(static_cast<TNL_Global *>(obj));
}

ZRBool zrtnlConvertRGBLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels) {
    return Ok(TNL_1Line_RGB_S2D(static_cast<TNL_Global *>(obj), pSrc, pDst, nPixels));
}

ZRBool zrtnlConvertARGBLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels, ZRBool bAlpha) {
    return Ok(TNL_1Line_ARGB_S2D(static_cast<TNL_Global *>(obj), pSrc, pDst, nPixels, bAlpha));
}

ZRBool zrtnlConvertRGBLineS2S(ZRTNLObj *obj, ZRByte *pSrcDst, int nPixels) {
    return Ok(TNL_1Line_RGB_S2S(static_cast<TNL_Global *>(obj), pSrcDst, nPixels));
}

ZRBool zrtnlConvertGrayLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels) {
    return Ok(TNL_1Line_GRAY_S2D(static_cast<TNL_Global *>(obj), pSrc, pDst, nPixels));
}

ZRBool zrtnlConvertAGrayLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                             ZRBool bAlpha) {
    return Ok(TNL_1Line_AGRAY_S2D(static_cast<TNL_Global *>(obj), pSrc, pDst, nPixels, bAlpha));
}

ZRBool zrtnlConvertDIBPlane(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nWidth, int nHeight) {
    // The last argument is TNL_ORDER_RGB, so this call takes planes in that order alone.
    return Ok(TNL_1Plane_S2D_DIB(static_cast<TNL_Global *>(obj), pSrc, pDst, nWidth, nHeight, 0));
}

ZRBool zrtnlConvertRGB(ZRTNLObj *obj, ZRByte *pSrcDst) {
    return Ok(TNL_1Pixel_RGB_S2S(static_cast<TNL_Global *>(obj), pSrcDst));
}

ZRBool zrtnlConvertGray(ZRTNLObj *obj, ZRByte *pSrcDst) {
    return Ok(TNL_1Pixel_GRAY_S2S(static_cast<TNL_Global *>(obj), pSrcDst));
}

ZRKEObj *zrkeInitialize(char *pPrtName, char byteUILevel, short nPdlId, char *pDataDir) {
    // calloc leaves pKEImageObj null, which zrkeExecuteLine reads as no accepted image yet.
    auto *table = static_cast<ZRKETable *>(std::calloc(1, sizeof(ZRKETable)));
    if (table == nullptr) return nullptr;
    KEParam param{};
    param.chUILevel = int8_t(byteUILevel);
    // This engine gets the data folder as given, without "/qlm".
    table->pKEObj = KE_Prepare(&param, pPrtName, uint16_t(nPdlId), pDataDir);
    if (table->pKEObj == nullptr) {
        std::free(table);
        return nullptr;
    }
    return table;
}

int zrkeCheckParameter(ZRKEObj *obj, ZRKECheckParam *param) {
    if (obj == nullptr || param == nullptr) return -1;
    // The sizes are stored in 16 bits below, where 65536 would turn into 0. The answer is the one
    // KeAnswer gives for KE_ERR_SIZE.
    if (param->nPixelWidth > 65535 || param->nPixelHeight > 65535) return 1;
    // Each check replaces the image of the one before. On the first check the pointer is null,
    // which free accepts.
    std::free(obj->pKEImageObj);
    obj->pKEImageObj = static_cast<KEImage *>(std::calloc(1, sizeof(KEImage)));
    if (obj->pKEImageObj == nullptr) return -1;
    KEImage &image = *obj->pKEImageObj;
    image.dwVersion = 1;
    image.wWidth = uint16_t(param->nPixelWidth);
    image.wHeight = uint16_t(param->nPixelHeight);
    image.wXreso = param->wResoX;
    image.wYreso = param->wResoY;
    image.chOrder = uint8_t(param->byteOrder);
    image.dwBytePerLine = param->nBytesPerLine;
    image.dwROPCode = param->nROPCode;
    image.dwROPType = param->nROPType;
    image.dwTransparency = param->nTrans;
    const int answer = KeAnswer(KE_CheckParameter(obj->pKEObj, obj->pKEImageObj));
    if (answer != 0) {
        // With the image gone, zrkeExecuteLine answers -1 until a later check succeeds. Clearing
        // the pointer also keeps zrkeTerminate from freeing the block twice.
        std::free(obj->pKEImageObj);
        obj->pKEImageObj = nullptr;
    }
    return answer;
}

int zrkeExecuteLine(ZRKEObj *obj, ZRKEExecuteTable *table) {
    if (obj == nullptr || obj->pKEImageObj == nullptr || table == nullptr ||
        table->pDstBuff == nullptr)
        return -1;
    KEBandLine band{};
    band.dwLineNum = table->nNumLine;
    // Copies the five pointers, not the lines, and does not test them for null; of the buffers
    // only pDstBuff is tested above.
    for (int i = 0; i < 5; ++i) band.lpSrcLine[i] = table->pSrcBuff[i];
    return KeAnswer(KE_Execute1BandLine(obj->pKEObj, obj->pKEImageObj, &band, table->pDstBuff));
}

ZRBool zrkeTerminate(ZRKEObj *obj) {
    if (obj == nullptr) return 1;
    // The engine ends before the image record it was given is freed. A null object counts as
    // already ended.
    KE_Finish(obj->pKEObj);
    std::free(obj->pKEImageObj);
    std::free(obj);
    return 1;
}

}  // extern "C"
