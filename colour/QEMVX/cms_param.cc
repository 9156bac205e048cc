// Gathering of the matching parameters. Nothing here writes a message: a module that is missing
// or answers nothing leaves the object as its creator made it, and every question that cannot be
// asked is skipped on its own.
#include "colour/QEMVX/cms_param.h"

#include <cstring>
#include <cwchar>
#include <span>
#include <string_view>

#include "colour/CMLIB32/prn_id.h"
#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/common/colour_state.h"
#include "colour/portability/wcl.h"

namespace {

// Loads a printer's colour module, asks its matching level and fills a DRASK_OBJ through the
// function table returned for that level. ParamFromInfoFile stores the module in hInfoDLL,
// ExternalParam looks its exports up there and picks the level's handler, and LevelOneOrTwo or
// LevelThreeOrFour puts the getters' answers into the three kind slots. The getters share the work
// record lpCMIwork, so Setup has to come first. Levels 3 and 4 keep that record and may link a
// second object at lpNext. Level 5 is driven from outside, starting with cms_Setup.
constexpr uint32_t kMatchingKind = 3;
// The module's profile-name getters receive a buffer of this size without its length, so the size
// is part of the agreement with the modules.
constexpr std::size_t kNameSize = 1024;
using GetLevelInfoFn = int32_t (*)(const char *, uint16_t, uint32_t, const char *);
using GetEntryPointFn = void *(*)(uint32_t, int32_t);

// Null stands both for a printer without an info file name and for a library that did not load;
// callers treat the two alike. A loaded module belongs to the caller.
WclHandle *LoadModule(const char *printer, uint16_t pdlID) {
    char name[kNameSize] = {};
    if (GetInfoFileName(printer, pdlID, name) == nullptr || name[0] == '\0') return nullptr;
    return zrWclLoadLibrary(name);
}

// The cast is unchecked: Fn has to match the export's real signature, because the compiler cannot
// compare them. A missing export shows up as null, which each caller tests before calling.
template <typename Fn>
Fn Lookup(void *module, const char *name) {
    return reinterpret_cast<Fn>(zrWclGetProcAddress(static_cast<WclHandle *>(module), name));
}

// Reads the TNL half of the settings whatever wVersion says; kind has to be 0 to 2.
const TNL &Settings(const DRASK_OBJ &o, int kind) {
    return o.cmsdata.OBJECT[kind].tnl;
}

// Limits the level to the four values 0 to 3 before it reaches a module: 3 stays 3, while 4 or a
// negative value becomes 0.
uint32_t GammaLevelOf(const DRASK_OBJ &o, int kind) {
    const int level = Settings(o, kind).GammaLevel;
    return level >= 0 && level <= 3 ? uint32_t(level) : 0;
}

// True only for text (kind 0) in CADMode 2 with the given dmColor. The profile branch asks with 2
// (colour) and the gamma branch with 1 (mono), so each branch leaves out a different case.
bool TextUnderCad2(const DRASK_OBJ &o, int kind, int16_t dmColor) {
    return o.cmmdev.CADMode == 2 && kind == 0 && o.cmmdev.dmColor == dmColor;
}

// The LUTID record is optional, so a null pointer means the caller wants no identifiers. Any kind
// other than 0 and 1 lands in Image.
void StoreLutID(DRASK_OBJ &o, int kind, int32_t id) {
    if (o.lpLutID == nullptr) return;
    (kind == 0 ? o.lpLutID->Text : kind == 1 ? o.lpLutID->Graphics : o.lpLutID->Image) = id;
}

// Getters may answer null or an empty string for "no profile"; both leave the slot's current
// destination untouched.
bool Named(const char *name) {
    return name != nullptr && name[0] != '\0';
}

// Joins path pieces within 1024 wide characters; false when they do not fit.
bool Append(std::wstring &path, std::wstring_view piece) {
    // The >= keeps one place free for the terminator: 1000 characters plus 23 make 1023 and fit,
    // plus 24 are refused. A refused piece leaves the path as it was.
    if (path.size() + piece.size() >= kPathChars) return false;
    path.append(piece);
    return true;
}

// An empty optional means the conversion failed, which keeps that case apart from a text that is
// merely empty.
std::optional<std::wstring> Widen(const char *text) {
    wchar_t wide[kPathChars];
    if (!zv::cms::WidenInto(wide, text)) return std::nullopt;
    return std::wstring(wide);
}

// The destination profile path of a name: the library's profile folder for mono with the
// colour-profile switch (the name appended directly), else the destination folder and "/".
std::optional<std::wstring> DestinationPath(const DRASK_OBJ &o, const char *name,
                                            uint32_t useColorPrfForMono) {
    const std::optional<std::wstring> wideName = Widen(name);
    if (!wideName) return std::nullopt;
    std::wstring path;
    // With wstrDstPrfDir "/dst" the name "p.icc" gives "/dst/p.icc". In the mono case a library
    // folder "/sys/" gives "/sys/p.icc", so there the separator has to come from the folder
    // itself.
    if (o.cmmdev.dmColor == 1 && useColorPrfForMono == 1) {
        char folder[kNameSize] = {};
        // Without this entry point the folder stays empty and the path is the bare name.
        if (o.lpfnVMXGetSysProfilePath != nullptr)
            o.lpfnVMXGetSysProfilePath(folder, sizeof folder);
        // Ends the text inside the buffer even if the library filled all 1024 bytes, so that Widen
        // has a bound.
        folder[kNameSize - 1] = '\0';
        const std::optional<std::wstring> wideFolder = Widen(folder);
        if (!wideFolder || !Append(path, *wideFolder)) return std::nullopt;
    } else {
        if (!Append(path, o.wstrDstPrfDir) || !Append(path, L"/")) return std::nullopt;
    }
    if (!Append(path, *wideName)) return std::nullopt;
    return path;
}

// Replaces a slot's destination view. Callers come here only with a non-empty name, so a printer
// without an answer keeps the profile the slot already had.
void MapDestination(const DRASK_OBJ &o, OBJINFO &slot, const char *name,
                    uint32_t useColorPrfForMono, bool unmapFirst) {
    // The old view goes before the new path is even built, so a failure below leaves the slot
    // without a destination rather than with the previous one. Handle and descriptor are cleared
    // together because the descriptor points into the view.
    if (unmapFirst && slot.hDstProfile != nullptr) {
        zrwclUnmapViewOfFile(slot.hDstProfile);
        slot.hDstProfile = nullptr;
        slot.u.M.PDdst.data.memory = {};
    }
    const std::optional<std::wstring> path = DestinationPath(o, name, useColorPrfForMono);
    if (!path || !zv::cms::MapProfile(*path, slot.hDstProfile, slot.u.M.PDdst)) {
        slot.hDstProfile = nullptr;
        slot.u.M.PDdst.data.memory = {};
    }
}

// Levels 1 and 2: everything is asked, then the work record goes at once; the gamma tables are
// copied so they outlive it.
template <typename Table>
CmsBool LevelOneOrTwo(DRASK_OBJ &o, const char *printer, uint16_t pdlID, const Table &table) {
    // Selects the table layout at compile time. The `if constexpr` branches below are needed
    // because the level-1 and level-2 tables name their members differently; a plain `if` would
    // have to compile both.
    constexpr bool kLevel2 = std::is_same_v<Table, CMS_LEVEL_2>;
    const std::string folder = zv::colour::DllDir();
    if (table.Setup != nullptr) table.Setup(&o.lpCMIwork, printer, folder.c_str());
    // Success of Setup is judged by the work record alone. Leaving here keeps lpfnRelease unset,
    // as there is nothing to release.
    if (o.lpCMIwork == nullptr) return 0;
    o.lpfnRelease = table.Release;
    // Stays 0 on level 1, which never asks for it, so level 1 takes its destination profiles from
    // wstrDstPrfDir.
    uint32_t useColorPrfForMono = 0;
    if constexpr (kLevel2) {
        if (table.lpfnCMSL2GetGammaCorrection != nullptr)
            o.dwGammaCorrectionType =
                table.lpfnCMSL2GetGammaCorrection(&o.lpCMIwork, printer, pdlID);
        if (table.lpfnCMSL2GetRGBtoGray != nullptr)
            o.dwRGBtoGrayType = table.lpfnCMSL2GetRGBtoGray(&o.lpCMIwork, printer, pdlID);
        if (table.lpfnCMSL2GetUseColorPrfForMono != nullptr)
            useColorPrfForMono = table.lpfnCMSL2GetUseColorPrfForMono(&o.lpCMIwork, printer, pdlID);
    }
    const auto getName = [&] {
        if constexpr (kLevel2)
            return table.lpfnCMSL2GetProfileName;
        else
            return table.lpfnCMSGetProfileName;
    }();
    const auto getGamma = [&] {
        if constexpr (kLevel2)
            return table.lpfnCMSL2GetGammaTable;
        else
            return table.lpfnCMSGetGammaTable;
    }();
    const auto getLutID = [&] {
        if constexpr (kLevel2)
            return table.lpfnCMSL2GetLutID;
        else
            return table.lpfnCMSGetLutID;
    }();
    const uint32_t dmColor = uint32_t(o.cmmdev.dmColor);
    for (int k = 0; k < kCmsKinds; ++k) {
        OBJINFO &slot = o.obj[k];
        // Both conditions count: a kind with MatchGamma_sw 1 whose table has no name getter falls
        // through to the gamma branch below.
        if (slot.MatchGamma_sw == 1 && getName != nullptr) {
            char name[kNameSize] = {};
            const uint32_t option = uint32_t(Settings(o, k).MatchingOption);
            const char *answer = nullptr;
            if constexpr (kLevel2) {
                answer = getName(&o.lpCMIwork, printer, pdlID, dmColor, o.cmmdev.ColorDepth,
                                 o.cmmdev.GrossMode, option, useColorPrfForMono, name);
            } else {
                answer = getName(&o.lpCMIwork, printer, pdlID, dmColor, o.cmmdev.ColorDepth,
                                 o.cmmdev.GrossMode, option, name);
            }
            // The answer pointer is used rather than the buffer, so a getter may also return a
            // string of its own.
            if (Named(answer)) MapDestination(o, slot, answer, useColorPrfForMono, true);
        } else if (getGamma != nullptr) {
            if (const uint8_t *table256 =
                    getGamma(&o.lpCMIwork, printer, pdlID, dmColor, GammaLevelOf(o, k))) {
                if (auto *copy = static_cast<uint8_t *>(zrWclHeapAlloc(nullptr, 0, 256))) {
                    std::memcpy(copy, table256, 256);
                    // bAllocated records that the engine owns this copy. It has to be set together
                    // with Gadr, since levels 3 and 4 store the module's own pointer in the same
                    // field.
                    slot.u.G.Gadr = copy;
                    slot.u.G.bAllocated = 1;
                }
            }
            // Set whenever the getter exists, even if it answered null; Gadr then keeps its
            // earlier value.
            slot.swSet = 1;
        }
        // The identifier is asked with MatchGamma_sw_bak, not with the MatchGamma_sw that chose
        // the branch above, so the two fields may not be swapped.
        if (getLutID != nullptr && o.lpLutID != nullptr)
            StoreLutID(o, k,
                       getLutID(&o.lpCMIwork, printer, pdlID, uint32_t(slot.MatchGamma_sw_bak)));
    }
    table.Release(&o.lpCMIwork);
    // Cleared so that the record released just above is not released a second time through the
    // object.
    o.lpfnRelease = nullptr;
    return 1;
}

// Carries what differs between levels 3 and 4 and between the two generations, so that one body
// serves all four entry points. The option record is borrowed and may be null.
struct Level34 {
    int level;
    bool secondGeneration;
    CMSPARAMOPTION *option;
    // Value 2 means matching on level 4 only; on level 3 the same kind takes the gamma branch.
    bool ProfileBranch(char sw) const { return sw == 1 || (level == 4 && sw == 2); }
};

// Fills one sub-object slot with a destination and a source profile, both taken from the settings
// of the reference kind ref. Reads only secondGeneration and option from how, and expects ref
// below 3, because it indexes OBJECT and SourceFnameEx.
void SubObjectProfiles(const Level34 &how, DRASK_OBJ &o, const char *printer, uint16_t pdlID,
                       const CMS_LEVEL_N &table, uint32_t ref, uint32_t useColorPrfForMono,
                       OBJINFO &slot) {
    const auto getName2 = table.lpfnCMSGetProfileName2;
    const auto getName = table.lpfnCMSGetProfileName;
    // Each generation looks only at its own getter; there is no fallback from one to the other.
    // Without a getter the destination is left alone and the source profile is still mapped.
    if (how.secondGeneration ? getName2 != nullptr : getName != nullptr) {
        char name[kNameSize] = {};
        const uint32_t option = uint32_t(Settings(o, int(ref)).MatchingOption);
        const uint32_t dmColor = uint32_t(o.cmmdev.dmColor);
        const char *answer =
            how.secondGeneration
                ? getName2(&o.lpCMIwork, printer, pdlID, dmColor, o.cmmdev.ColorDepth,
                           o.cmmdev.GrossMode, option, useColorPrfForMono, name, how.option)
                : getName(&o.lpCMIwork, printer, pdlID, dmColor, o.cmmdev.ColorDepth,
                          o.cmmdev.GrossMode, option, useColorPrfForMono, name);
        // Nothing is unmapped first: SubObjects has already cleared the copied handle, and the
        // view it named belongs to the parent's slot.
        if (Named(answer)) MapDestination(o, slot, answer, useColorPrfForMono, false);
    }
    const std::optional<std::wstring> source = zv::cms::SourceProfilePath(
        o.wstrSrcPrfDir, Settings(o, int(ref)).SourceFname, o.cmsdata.SourceFnameEx[ref]);
    // MapProfile leaves its outputs alone on failure, so the descriptor copied from the parent has
    // to be cleared here.
    if (!source || !zv::cms::MapProfile(*source, slot.hSrcProfile, slot.u.M.PDsrc)) {
        slot.hSrcProfile = nullptr;
        slot.u.M.PDsrc.data.memory = {};
    }
}

// The fields a level-3 sub-object object takes over from its parent; the rest stays zero.
void CopyForLevel3(DRASK_OBJ &next, const DRASK_OBJ &o) {
    // The kind slots, converter pointers, rule list and lpNext are left out on purpose of the
    // copy: SubObjects fills only the slots that a rule names. A new DRASK_OBJ field that
    // sub-objects need on level 3 has to be added here, while level 4 picks it up through its
    // memcpy.
    next.hh = o.hh;
    next.ColorMono_sw = o.ColorMono_sw;
    next.hVMXDLL = o.hVMXDLL;
    next.lpfnVMXCreateColorMatchingXform = o.lpfnVMXCreateColorMatchingXform;
    next.lpfnVMXDisposeXform = o.lpfnVMXDisposeXform;
    next.lpfnVMXMatchColors = o.lpfnVMXMatchColors;
    next.lpfnVMXMatchPixmap = o.lpfnVMXMatchPixmap;
    next.lpfnVMXInitialize = o.lpfnVMXInitialize;
    next.lpfnVMXTerminate = o.lpfnVMXTerminate;
    next.lpfnVMXGetSysProfilePath = o.lpfnVMXGetSysProfilePath;
    next.hInfoDLL = o.hInfoDLL;
    next.cmmdev = o.cmmdev;
    next.cmsdata = o.cmsdata;
    next.lpLutID = o.lpLutID;
    std::wmemcpy(next.wstrDstPrfDir, o.wstrDstPrfDir, kPathChars);
    next.lpCMIwork = o.lpCMIwork;
    next.lpfnRelease = o.lpfnRelease;
    next.dwGammaCorrectionType = o.dwGammaCorrectionType;
    next.dwRGBtoGrayType = o.dwRGBtoGrayType;
    next.iCorrectBufSize = o.iCorrectBufSize;
    next.lpCorrectBuf = o.lpCorrectBuf;
    std::wmemcpy(next.wstrSrcPrfDir, o.wstrSrcPrfDir, kPathChars);
}

void SubObjects(const Level34 &how, DRASK_OBJ &o, const char *printer, uint16_t pdlID,
                const CMS_LEVEL_N &table, uint32_t useColorPrfForMono) {
    if (table.lpfnCMSGetSubObjectCount == nullptr) return;
    int32_t count = table.lpfnCMSGetSubObjectCount(&o.lpCMIwork, printer, pdlID);
    // The module knows three rules at most; more would only size the list from its answer.
    if (count <= 0) return;
    // An answer of 5 becomes 3. With three rules the list takes 4 + 3 × 28 = 88 bytes, the count
    // being padded to the alignment of the rules.
    if (count > 3) count = 3;
    auto *info = static_cast<CMSSUBOBJINFO *>(
        zrWclHeapAlloc(nullptr, 0, SubObjInfoSize(std::size_t(count))));
    // The sub-object object is converted by the parent's version, so a version-2 parent gets one
    // as large as itself on level 3 too (its version-2 part stays zero); a version-1 record
    // would be read past its end.
    const std::size_t objectSize =
        how.level == 4 || o.dwXJObjVer >= kDraskVersion2 ? sizeof(DRASK_OBJ2) : sizeof(DRASK_OBJ);
    auto *next = static_cast<DRASK_OBJ *>(zrWclHeapAlloc(nullptr, 0, objectSize));
    // Both blocks are needed together. If either is missing, the parent keeps its lpCmsSubObjInfo
    // and lpNext as they were and matching goes on without sub-objects.
    if (info == nullptr || next == nullptr) {
        zrWclHeapFree(nullptr, 0, info);
        zrWclHeapFree(nullptr, 0, next);
        return;
    }
    // The copy is taken before lpCmsSubObjInfo and lpNext are set on the parent, so the new object
    // receives neither the new list nor a link to itself.
    if (how.level == 4) {
        // A version-1 parent has only the version-1 part to copy.
        const std::size_t parentSize =
            o.dwXJObjVer >= kDraskVersion2 ? sizeof(DRASK_OBJ2) : sizeof(DRASK_OBJ);
        std::memcpy(static_cast<void *>(next), &o, parentSize);
    } else {
        CopyForLevel3(*next, o);
    }
    info->wSubObjectCount = uint16_t(count);
    if (table.lpfnCMSGetSubObjectData != nullptr) {
        int filled = 0;
        // The identifiers 1 to 3 are tried in turn, and filled moves on only after a non-zero
        // answer, so accepted rules lie without gaps. With count 2, if 1 is refused and 2 and 3
        // are accepted, they land in data[0] and data[1].
        for (uint32_t id = 1; id <= 3 && filled < count; ++id) {
            CMSSUBOBJDATA &r = info->data[filled];
            if (table.lpfnCMSGetSubObjectData(&o.lpCMIwork, printer, pdlID, id, &r.dwSubObjectType,
                                              &r.dwSubObjectInitializeType, &r.dwRefObjectType,
                                              &r.dwThreshold300, &r.dwThreshold600,
                                              &r.dwThreshold1200, &r.dwThreshold2400))
                ++filled;
        }
    }
    o.lpCmsSubObjInfo = info;
    for (int i = 0; i < count; ++i) {
        // Only rules with initialize type 1 get a slot made from a reference kind; the others stay
        // in the list for its readers.
        const CMSSUBOBJDATA &rule = info->data[i];
        // A reference past the three kinds would index past the object's slots.
        if (rule.dwSubObjectInitializeType != 1 || rule.dwRefObjectType >= kCmsKinds) continue;
        const int s = SubObjectSlot(rule.dwSubObjectType);
        const uint32_t ref = rule.dwRefObjectType;
        OBJINFO &slot = next->obj[s];
        // Copies the reference kind's switches, gamma pointers and descriptors in one go. The view
        // handles must be cleared right after, or both objects would claim the same mapping.
        slot = o.obj[ref];
        slot.hSrcProfile = slot.hDstProfile = nullptr;
        if (how.level == 4) {
            // The cast holds because level 4 allocates a DRASK_OBJ2 even for a version-1 parent.
            auto *next2 = static_cast<DRASK_OBJ2 *>(next);
            next2->SrcXJPrfHandle[s] = next2->DstXJPrfHandle[s] = nullptr;
        }
        if (how.ProfileBranch(slot.MatchGamma_sw)) {
            // Text as reference in CADMode 2 gets no profiles of its own here, whatever dmColor
            // is; the main loop makes that exception for colour only.
            if (!(ref == 0 && o.cmmdev.CADMode == 2))
                SubObjectProfiles(how, o, printer, pdlID, table, ref, useColorPrfForMono, slot);
        } else {
            // Gadr still points at the parent's table, so this copy must not count as its owner.
            slot.u.G.bAllocated = 0;
        }
    }
    // Linked last, once the slots are filled.
    o.lpNext = next;
}

CmsBool LevelThreeOrFour(const Level34 &how, DRASK_OBJ &o, const char *printer, uint16_t pdlID,
                         const CMS_LEVEL_N &table) {
    const std::string folder = zv::colour::DllDir();
    if (table.Setup != nullptr) table.Setup(&o.lpCMIwork, printer, folder.c_str());
    // As on levels 1 and 2, a missing work record ends the call before any getter runs.
    if (o.lpCMIwork == nullptr) return 0;
    // Unlike levels 1 and 2, the release function stays in the object together with lpCMIwork,
    // because the slots will hold tables the module handed out.
    o.lpfnRelease = table.Release;
    if (table.lpfnCMSGetGammaCorrection != nullptr)
        o.dwGammaCorrectionType = table.lpfnCMSGetGammaCorrection(&o.lpCMIwork, printer, pdlID);
    const CMSPARAMOPTION *option = how.option;
    // On level 3 of the second generation the caller's option record wins and the module is not
    // asked. dwVersion is tested before lpGrayConvInfo, so the pointer is looked at only from
    // version 2 on. Level 4 relies on the getter even with such a record.
    if (how.level == 3 && how.secondGeneration && option != nullptr && option->dwVersion > 1 &&
        option->lpGrayConvInfo != nullptr) {
        o.dwRGBtoGrayType = option->lpGrayConvInfo->dwGrayConvType;
    } else if (table.lpfnCMSGetRGBtoGray != nullptr) {
        o.dwRGBtoGrayType = table.lpfnCMSGetRGBtoGray(&o.lpCMIwork, printer, pdlID);
    }
    uint32_t useColorPrfForMono = 0;
    if (table.lpfnCMSGetUseColorPrfForMono != nullptr)
        useColorPrfForMono = table.lpfnCMSGetUseColorPrfForMono(&o.lpCMIwork, printer, pdlID);
    const uint32_t dmColor = uint32_t(o.cmmdev.dmColor);
    for (int k = 0; k < kCmsKinds; ++k) {
        OBJINFO &slot = o.obj[k];
        if (how.ProfileBranch(slot.MatchGamma_sw)) {
            // Colour text in CADMode 2 asks for no profile name, so the destination already in the
            // slot stays.
            if (!TextUnderCad2(o, k, 2)) {
                char name[kNameSize] = {};
                const uint32_t option = uint32_t(Settings(o, k).MatchingOption);
                const char *answer = nullptr;
                // The generation decides which getter is used. If that one is missing, answer
                // stays null and the destination is not touched.
                if (how.secondGeneration && table.lpfnCMSGetProfileName2 != nullptr) {
                    answer = table.lpfnCMSGetProfileName2(
                        &o.lpCMIwork, printer, pdlID, dmColor, o.cmmdev.ColorDepth,
                        o.cmmdev.GrossMode, option, useColorPrfForMono, name, how.option);
                } else if (!how.secondGeneration && table.lpfnCMSGetProfileName != nullptr) {
                    answer = table.lpfnCMSGetProfileName(&o.lpCMIwork, printer, pdlID, dmColor,
                                                         o.cmmdev.ColorDepth, o.cmmdev.GrossMode,
                                                         option, useColorPrfForMono, name);
                }
                if (Named(answer)) MapDestination(o, slot, answer, useColorPrfForMono, true);
            }
        } else {
            // Room for 893 entries of 8 bytes (a colour, three components and one byte of
            // padding), 7144 bytes in all. It is allocated before the CAD test, so mono text gets
            // a cache too.
            slot.u.G.lpdt_ColorCache = static_cast<CMSCOLORCACHE *>(
                zrWclHeapAlloc(nullptr, 0, kColorCacheEntries * sizeof(CMSCOLORCACHE)));
            // Mono text in CADMode 2 works without a look-up table; neither getter is asked, and
            // Gadr and swSet keep their values.
            if (TextUnderCad2(o, k, 1)) {
                slot.u.G.lpLut = nullptr;
            } else {
                if (table.lpfnCMSGetGammaTable != nullptr) {
                    if (uint8_t *gamma = table.lpfnCMSGetGammaTable(&o.lpCMIwork, printer, pdlID,
                                                                    dmColor, GammaLevelOf(o, k), k))
                        slot.u.G.Gadr = gamma;
                    slot.swSet = 1;
                }
                if (table.lpfnCMSGetLut != nullptr) {
                    if (uint8_t *lut = table.lpfnCMSGetLut(&o.lpCMIwork, printer, pdlID, dmColor,
                                                           uint32_t(slot.MatchGamma_sw), k))
                        slot.u.G.lpLut = lut;
                }
            }
        }
        if (table.lpfnCMSGetLutID != nullptr && o.lpLutID != nullptr)
            StoreLutID(o, k,
                       table.lpfnCMSGetLutID(&o.lpCMIwork, printer, pdlID,
                                             uint32_t(slot.MatchGamma_sw_bak)));
    }
    // Has to follow the loop, because sub-object slots are copied from the finished kind slots.
    SubObjects(how, o, printer, pdlID, table, useColorPrfForMono);
    // Comes after the last getter call, those of the sub-objects included; the work record itself
    // remains.
    if (table.FreeCMDF != nullptr) table.FreeCMDF(&o.lpCMIwork);
    return 1;
}

// Needs hInfoDLL to be set already. The level picks both the table and the type it is cast to, so
// a new level needs its own case here. Each step that yields nothing ends with 0.
CmsBool ExternalParam(DRASK_OBJ *obj, const char *printer, uint16_t pdlID, bool secondGeneration,
                      CMSPARAMOPTION *option) {
    if (obj == nullptr) return 0;
    const auto levelInfo = Lookup<GetLevelInfoFn>(obj->hInfoDLL, "CMI_GetLevelInfo");
    if (levelInfo == nullptr) return 0;
    const std::string folder = zv::colour::DllDir();
    const int32_t level = levelInfo(printer, pdlID, kMatchingKind, folder.c_str());
    // Zero or a negative level means the module offers no matching for this printer.
    if (level <= 0) return 0;
    const auto entryPoint = Lookup<GetEntryPointFn>(obj->hInfoDLL, "CMI_GetEntryPoint");
    if (entryPoint == nullptr) return 0;
    const void *table = entryPoint(kMatchingKind, level);
    if (table == nullptr) return 0;
    switch (level) {
        case 1:
            return cms_GetExternalParamL1(obj, printer, pdlID,
                                          static_cast<const CMS_LEVEL_1 *>(table));
        case 2:
            return cms_GetExternalParamL2(obj, printer, pdlID,
                                          static_cast<const CMS_LEVEL_2 *>(table));
        case 3:
            return secondGeneration
                       ? cms_GetExternalParamL3_2(obj, printer, pdlID,
                                                  static_cast<const CMS_LEVEL_3 *>(table), option)
                       : cms_GetExternalParamL3(obj, printer, pdlID,
                                                static_cast<const CMS_LEVEL_3 *>(table));
        case 4:
            return secondGeneration
                       ? cms_GetExternalParamL4_2(obj, printer, pdlID,
                                                  static_cast<const CMS_LEVEL_4 *>(table), option)
                       : cms_GetExternalParamL4(obj, printer, pdlID,
                                                static_cast<const CMS_LEVEL_4 *>(table));
        // Levels above 4 are not gathered here; level 5 goes through cms_Setup and the functions
        // after it.
        default: return 0;
    }
}

CmsBool ParamFromInfoFile(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                          bool secondGeneration, CMSPARAMOPTION *option) {
    if (obj == nullptr) return 0;
    WclHandle *module = LoadModule(printer, pdlID);
    if (module == nullptr) return 0;
    // Stored before ExternalParam, which finds the exports through this field. The object keeps
    // the module afterwards.
    obj->hInfoDLL = module;
    // The result is dropped on purpose of the return value below: 1 says that the module was
    // loaded, not that a level was found or any parameter stored.
    ExternalParam(obj, printer, pdlID, secondGeneration, option);
    return 1;
}

bool IsLevel5(const DRASK_OBJ2 *obj) {
    // The version is tested before lCMSLv, because that field exists only in the version-2 part
    // and reading it from a version-1 object would run past its end.
    return obj != nullptr && obj->dwXJObjVer >= kDraskVersion2 && obj->lCMSLv == 5;
}

}  // namespace

namespace zv::cms {

std::optional<std::wstring> SourceProfilePath(const wchar_t *folder, const char (&shortName)[14],
                                              const wchar_t *longName) {
    std::wstring path;
    if (!Append(path, folder)) return std::nullopt;
    // The short name may fill all 14 bytes without a terminator; the zeroed fifteenth byte
    // supplies one.
    char name[15] = {};
    std::memcpy(name, shortName, 14);
    const std::optional<std::wstring> wide = Widen(name);
    if (!wide) return std::nullopt;
    if (!(wide->starts_with(L"/")) && !Append(path, L"/")) return std::nullopt;
    if (!Append(path, *wide)) return std::nullopt;
    if (longName != nullptr && longName[0] != L'\0') {
        // Cutting at the last "/" removes the short name but keeps any folder inside it. With
        // folder "/src", short name "x/a.icc" and long name "b.icc", the path goes from
        // "/src/x/a.icc" to "/src/x" and ends as "/src/x/b.icc". The short name is joined first,
        // so it has to fit even when the long one replaces it.
        const std::size_t cut = path.rfind(L'/');
        if (cut != std::wstring::npos) path.resize(cut);
        // Bounded by the 260-character field, so a long name that fills it completely needs no
        // terminator.
        const std::size_t length = wcsnlen(longName, kLongSourceNameSize);
        if (!Append(path, L"/") || !Append(path, std::wstring_view(longName, length)))
            return std::nullopt;
    }
    return path;
}

bool MapProfile(const std::wstring &path, void *&view, vmxProfileDescriptor &descriptor) {
    void *mapped = nullptr;
    uint8_t *data = nullptr;
    uint32_t size = 0;
    // The results go to locals first, so view and descriptor are written only on success.
    // MapDestination and SubObjectProfiles clear them themselves when this returns false.
    if (!MAPFILE(path.c_str(), &mapped, &data, &size)) return false;
    // The view is what is later unmapped, while the descriptor holds the address and size to read
    // from; the descriptor is valid only as long as the view is mapped.
    view = mapped;
    descriptor.data.memory = {data, size};
    return true;
}

}  // namespace zv::cms

// First-generation start: profile names come from lpfnCMSGetProfileName on levels 3 and 4, and no
// option record is passed.
CmsBool cms_GetParamFromInfoFile(DRASK_OBJ *obj, const char *printer, uint16_t pdlID) {
    return ParamFromInfoFile(obj, printer, pdlID, false, nullptr);
}

// The option record matters only on levels 3 and 4; levels 1 and 2 run as in the first generation.
CmsBool cms_GetParamFromInfoFile2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                  CMSPARAMOPTION *option) {
    return ParamFromInfoFile(obj, printer, pdlID, true, option);
}

// For an object whose hInfoDLL is already loaded. Unlike cms_GetParamFromInfoFile, the result
// tells whether a level was really gathered.
CmsBool cms_GetExternalParam(DRASK_OBJ *obj, const char *printer, uint16_t pdlID) {
    return ExternalParam(obj, printer, pdlID, false, nullptr);
}

CmsBool cms_GetExternalParam2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                              CMSPARAMOPTION *option) {
    return ExternalParam(obj, printer, pdlID, true, option);
}

CmsBool cms_GetExternalParamL1(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                               const CMS_LEVEL_1 *table) {
    return obj != nullptr && table != nullptr ? LevelOneOrTwo(*obj, printer, pdlID, *table) : 0;
}

CmsBool cms_GetExternalParamL2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                               const CMS_LEVEL_2 *table) {
    return obj != nullptr && table != nullptr ? LevelOneOrTwo(*obj, printer, pdlID, *table) : 0;
}

CmsBool cms_GetExternalParamL3(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                               const CMS_LEVEL_3 *table) {
    if (obj == nullptr || table == nullptr) return 0;
    return LevelThreeOrFour({3, false, nullptr}, *obj, printer, pdlID, *table);
}

CmsBool cms_GetExternalParamL4(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                               const CMS_LEVEL_4 *table) {
    if (obj == nullptr || table == nullptr) return 0;
    return LevelThreeOrFour({4, false, nullptr}, *obj, printer, pdlID, *table);
}

CmsBool cms_GetExternalParamL3_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                 const CMS_LEVEL_3 *table, CMSPARAMOPTION *option) {
    if (obj == nullptr || table == nullptr) return 0;
    return LevelThreeOrFour({3, true, option}, *obj, printer, pdlID, *table);
}

CmsBool cms_GetExternalParamL4_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                 const CMS_LEVEL_4 *table, CMSPARAMOPTION *option) {
    if (obj == nullptr || table == nullptr) return 0;
    return LevelThreeOrFour({4, true, option}, *obj, printer, pdlID, *table);
}

// The level-3 and level-4 forms behave alike; the second-generation forms ask the name through
// the profile-name-2 slot with the option record.
#define ZV_CMS_SUBOBJ(name, second, optionArgument)                                                \
    void name(DRASK_OBJ *obj, const char *printer, uint16_t pdlID, const CMS_LEVEL_N *table,       \
              uint32_t dwRefObjectType, uint32_t dwUseColorPrfForMono, OBJINFO *slot) {            \
        if (obj == nullptr || table == nullptr || slot == nullptr || dwRefObjectType >= kCmsKinds) \
            return;                                                                                \
        SubObjectProfiles({0, second, optionArgument}, *obj, printer, pdlID, *table,               \
                          dwRefObjectType, dwUseColorPrfForMono, *slot);                           \
    }
// Level 0 is passed because SubObjectProfiles does not look at the level. The check on
// dwRefObjectType keeps the settings arrays from being indexed past the three kinds.
ZV_CMS_SUBOBJ(cms_SetSubObjProfileL3, false, nullptr)
ZV_CMS_SUBOBJ(cms_SetSubObjProfileL4, false, nullptr)
#undef ZV_CMS_SUBOBJ

void cms_SetSubObjProfileL3_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                              const CMS_LEVEL_N *table, uint32_t dwRefObjectType,
                              uint32_t dwUseColorPrfForMono, OBJINFO *slot,
                              CMSPARAMOPTION *option) {
    if (obj == nullptr || table == nullptr || slot == nullptr || dwRefObjectType >= kCmsKinds)
        return;
    // Maps straight into the caller's slot without unmapping what it held, so the slot should
    // arrive with its view handles cleared.
    SubObjectProfiles({0, true, option}, *obj, printer, pdlID, *table, dwRefObjectType,
                      dwUseColorPrfForMono, *slot);
}

void cms_SetSubObjProfileL4_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                              const CMS_LEVEL_N *table, uint32_t dwRefObjectType,
                              uint32_t dwUseColorPrfForMono, OBJINFO *slot,
                              CMSPARAMOPTION *option) {
    cms_SetSubObjProfileL3_2(obj, printer, pdlID, table, dwRefObjectType, dwUseColorPrfForMono,
                             slot, option);
}

// Answers whether the module has the level export, not whether the level is usable: 1 can go with
// a level of 0. The module is loaded for this question only.
CmsBool cms_GetVesmaraFlagFromInfoFile(const char *printer, uint16_t pdlID, int32_t *cmsLv) {
    // Set first, so that every early return leaves a defined level.
    if (cmsLv != nullptr) *cmsLv = 0;
    WclHandle *module = LoadModule(printer, pdlID);
    if (module == nullptr) return 0;
    const auto levelInfo = Lookup<GetLevelInfoFn>(module, "CMI_GetLevelInfo");
    if (levelInfo != nullptr && cmsLv != nullptr) {
        const std::string folder = zv::colour::DllDir();
        *cmsLv = levelInfo(printer, pdlID, kMatchingKind, folder.c_str());
    }
    zrWclFreeLibrary(module);
    // Only compares the pointer with null; the function itself may no longer be called once the
    // library is freed.
    return levelInfo != nullptr ? 1 : 0;
}

// The caller receives the loaded module and has to free it. The last argument is ignored.
CmsHandle cms_GetInfoHdl(const char *printer, uint16_t pdlID, char *) {
    return LoadModule(printer, pdlID);
}

// Passes the caller's data folder on, where the other level queries use DllDir(). 0 covers missing
// arguments and a missing export as well as the module's own answer of 0.
int32_t cms_GetLevel(CmsHandle module, const char *printer, uint16_t pdlID, char *dataFolder) {
    if (module == nullptr || printer == nullptr || dataFolder == nullptr) return 0;
    const auto levelInfo = Lookup<GetLevelInfoFn>(module, "CMI_GetLevelInfo");
    return levelInfo != nullptr ? levelInfo(printer, pdlID, kMatchingKind, dataFolder) : 0;
}

// Has to run before the other level-5 calls, which pass lpCMIwork on as it stands. Expects
// hInfoDLL, lCMSLv and pszDllDir to be filled in.
CmsBool cms_Setup(DRASK_OBJ2 *obj, const char *printer) {
    if (!IsLevel5(obj)) return 0;
    const auto setup = Lookup<CmsL5Setup>(obj->hInfoDLL, "CMSL5_Setup");
    obj->lpfnRelease = Lookup<CmsL5Release>(obj->hInfoDLL, "CMSL5_Release");
    // Setup is not run unless a release function exists, so no work record is made that could not
    // be given back.
    if (setup == nullptr || obj->lpfnRelease == nullptr) return 0;
    setup(&obj->lpCMIwork, printer, obj->pszDllDir);
    return obj->lpCMIwork != nullptr ? 1 : 0;
}

CmsBool cms_GetProfileName2(DRASK_OBJ2 *obj, const char *printer, char *name,
                            CMSPARAMOPTION *option) {
    if (!IsLevel5(obj) || name == nullptr) return 0;
    const auto getName = Lookup<CmsL5GetProfileName2>(obj->hInfoDLL, "CMSL5_GetProfileName2");
    if (getName == nullptr) return 0;
    // The getter expects three switches; all are passed as 0. Its answer is returned unchanged.
    uint32_t switches[3] = {};
    return getName(obj->lpCMIwork, printer, switches, name,
                   option != nullptr ? option->lpProfileHandling : nullptr);
}

CmsBool cms_GetRGBtoGray(DRASK_OBJ2 *obj, const char *printer, uint16_t pdlID) {
    if (!IsLevel5(obj)) return 0;
    const auto getGrey = Lookup<CmsL5GetRGBtoGray>(obj->hInfoDLL, "CMSL5_GetRGBtoGray");
    if (getGrey == nullptr) return 0;
    obj->dwRGBtoGrayType = getGrey(obj->lpCMIwork, printer, pdlID);
    // 0 means either that nothing could be asked or that the module answered 0; in the second case
    // dwRGBtoGrayType has been overwritten with 0.
    return obj->dwRGBtoGrayType != 0 ? 1 : 0;
}

void cms_FreeCMDF(DRASK_OBJ2 *obj) {
    if (!IsLevel5(obj)) return;
    // The export is optional, and without it the call does nothing. The work record is passed by
    // value, so lpCMIwork stays set in the object.
    if (const auto freeImage = Lookup<CmsL5FreeCMDF>(obj->hInfoDLL, "CMSL5_FreeCMDF"))
        freeImage(obj->lpCMIwork);
}
