// Finishing converters. Each family is written once as a template over its grey rule (or its
// colour step) and the pixel layout; the layout is chosen once per call, outside the pixel loop.
#include "colour/QEMVX/cms_conv.h"

#include <cstring>

#include "colour/QEMVX/cms_fixed.h"
#include "colour/portability/wcl.h"

namespace {

// Every grey converter comes through here, even when its rule ignores the slot, so object must be
// a live DRASK_OBJ and kind a valid index into obj; neither is checked.
const OBJGAMMA &Slot(void *object, int kind) {
    return static_cast<DRASK_OBJ *>(object)->obj[kind].u.G;
}

// Grey rules over R, G, B (0 to 255), with the slot for the rules that read the object's table.
using GreyRule = uint8_t (*)(const OBJGAMMA &, uint8_t, uint8_t, uint8_t);

uint8_t SrgbGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    // The weights add up to 100, so white stays 255 and the result always fits a byte. The
    // division truncates: (200, 100, 50) gives 11750 / 100 = 117.
    return uint8_t((21u * r + 72u * g + 7u * b) / 100);
}
uint8_t NtscTemsGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    return uint8_t((30u * r + 59u * g + 11u * b) / 100);
}
uint8_t NtscPclGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    // Weights in sixteenths (5 + 9 + 2 = 16) let a shift replace the division: (200, 100, 50)
    // gives 2000 >> 4 = 125, and white 4080 >> 4 = 255.
    return uint8_t((5u * r + 9u * g + 2u * b) >> 4);
}
uint8_t NewNtscPclGrey(const OBJGAMMA &slot, uint8_t r, uint8_t g, uint8_t b) {
    // The plain grey is only an index here; the value returned is the entry of Gamm[1] at that
    // position.
    return Gamm[1][NtscPclGrey(slot, r, g, b)];
}
uint8_t AverageGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    return uint8_t((unsigned(r) + g + b) / 3);
}
uint8_t SrgbKwtGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    return KWTconv_sRGBtoKWTGray(r, g, b);
}
uint8_t KwtKwtGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    return KWTconv_KWTRGBtoKWTGray(r, g, b);
}
uint8_t DeviceGrey(const OBJGAMMA &, uint8_t r, uint8_t g, uint8_t b) {
    return GrayConv_dRGB2dGray(r, g, b);
}
uint8_t SrgbDeviceGrey(const OBJGAMMA &slot, uint8_t r, uint8_t g, uint8_t b) {
    return GrayConv_sRGB2dGray(slot.lpLut, r, g, b);
}

// Where R and B lie: in a colour word and in a pixel. Three-channel converters read R low only
// for order 0, one-channel converters only for order 3.
struct Layout {
    bool rLow;
    int pixelSize;
};
constexpr Layout ThreeChannel(int order) {
    // Order 0 is three bytes with R first, order 2 is four bytes with B first, and any other order
    // is three bytes with B first.
    return {order == 0, order == 2 ? 4 : 3};
}
constexpr Layout OneChannel(int order) {
    // The order numbers differ from the three-channel ones: 3 puts R first and 5 means four-byte
    // pixels, so an order meant for one family selects another layout in the other.
    return {order == 3, order == 5 ? 4 : 3};
}

struct Rgb {
    uint8_t r, g, b;
};
// For 0x00112233, rLow gives r = 0x33 and b = 0x11; otherwise r = 0x11 and b = 0x33. The top byte
// is dropped here, and ToWord takes it back from its keep argument.
constexpr Rgb FromWord(uint32_t colour, bool rLow) {
    const uint8_t low = uint8_t(colour), mid = uint8_t(colour >> 8), high = uint8_t(colour >> 16);
    return rLow ? Rgb{low, mid, high} : Rgb{high, mid, low};
}
constexpr uint32_t ToWord(Rgb c, bool rLow, uint32_t keep) {
    const uint32_t low = rLow ? c.r : c.b, high = rLow ? c.b : c.r;
    return (keep & 0xFF000000u) | low | uint32_t(c.g) << 8 | high << 16;
}

// Runs body(layout constants) with the layout as compile-time values.
template <typename Body>
void WithLayout(Layout layout, Body body) {
    // Each branch instantiates the body with constant offsets and pixel size, so the loops inside
    // carry no layout test per pixel.
    if (layout.pixelSize == 4) {
        layout.rLow ? body.template operator()<true, 4>() : body.template operator()<false, 4>();
    } else {
        layout.rLow ? body.template operator()<true, 3>() : body.template operator()<false, 3>();
    }
}

template <GreyRule Rule>
uint32_t Grey1C3ch(void *object, uint32_t colour, int kind, int order) {
    const Rgb c = FromWord(colour, ThreeChannel(order).rLow);
    const uint32_t g = Rule(Slot(object, kind), c.r, c.g, c.b);
    // The grey fills all three channels, so the word order no longer matters. The top byte of the
    // input is not kept: grey 0x75 returns 0x00757575.
    return g | g << 8 | g << 16;
}

// kCopyFourth: the plain grey formulas carry a 4-byte pixel's fourth byte over.
template <GreyRule Rule, bool kCopyFourth>
void Grey1R3ch(void *object, uint8_t *source, uint8_t *destination, int count, int kind,
               int order) {
    const OBJGAMMA &slot = Slot(object, kind);
    WithLayout(ThreeChannel(order), [&]<bool kRLow, int kSize>() {
        const uint8_t *in = source;
        uint8_t *out = destination;
        for (int i = 0; i < count; ++i, in += kSize, out += kSize) {
            // All three channels are read before any byte of the pixel is written, so source and
            // destination may be the same buffer.
            const uint8_t r = in[kRLow ? 0 : 2], g = in[1], b = in[kRLow ? 2 : 0];
            const uint8_t grey = Rule(slot, r, g, b);
            // Without kCopyFourth a four-byte pixel's fourth destination byte is left as it was,
            // so the caller must have set it if it matters.
            if constexpr (kCopyFourth && kSize == 4) out[3] = in[3];
            out[0] = out[1] = out[2] = grey;
        }
    });
}

template <GreyRule Rule>
uint32_t Grey1C1ch(void *object, uint32_t colour, int kind, int order) {
    const Rgb c = FromWord(colour, OneChannel(order).rLow);
    return Rule(Slot(object, kind), c.r, c.g, c.b);
}

template <GreyRule Rule>
void Grey1R1ch(void *object, uint8_t *source, uint8_t *destination, int count, int kind,
               int order) {
    const OBJGAMMA &slot = Slot(object, kind);
    WithLayout(OneChannel(order), [&]<bool kRLow, int kSize>() {
        // Input advances by the pixel size but output by one byte, so destination needs count
        // bytes. Writing over the source also works, because byte i is written after pixel i is
        // read and lies before every later pixel.
        const uint8_t *in = source;
        for (int i = 0; i < count; ++i, in += kSize)
            destination[i] = Rule(slot, in[kRLow ? 0 : 2], in[1], in[kRLow ? 2 : 0]);
    });
}

uint32_t KwtRgb1C(void *, uint32_t colour, int, int order) {
    const bool rLow = ThreeChannel(order).rLow;
    Rgb c = FromWord(colour, rLow);
    KWTconv_sRGBtoKWTRGB(&c.r, &c.g, &c.b);
    // Passing the input as keep returns its top byte unchanged, unlike the grey single converters,
    // which clear it.
    return ToWord(c, rLow, colour);
}

// Unlike the grey line converters this one starts with a block copy, so count must not be
// negative: it becomes an unsigned size. The move tolerates overlapping buffers.
void KwtRgb1R(void *, uint8_t *source, uint8_t *destination, int count, int, int order) {
    const Layout layout = ThreeChannel(order);
    // The copy carries a fourth byte along; the channels are then converted in place.
    std::memmove(destination, source, std::size_t(count) * layout.pixelSize);
    WithLayout(layout, [&]<bool kRLow, int kSize>() {
        uint8_t *p = destination;
        for (int i = 0; i < count; ++i, p += kSize)
            KWTconv_sRGBtoKWTRGB(&p[kRLow ? 0 : 2], &p[1], &p[kRLow ? 2 : 0]);
    });
}

// Device RGB through the object's 3-D table; a colour cache, when the object has one, keeps the
// last colour of each index so repeated colours skip the interpolation.
constexpr uint32_t CacheIndex(Rgb c) {
    // The largest index is 255 + 127 + 510 = 892, so a cache needs at least 893 entries. Different
    // colours can share one, for instance (200, 100, 50) and (200, 101, 50) both give 350; the
    // stored key tells them apart.
    return c.r + (c.g >> 1) + 2u * c.b;
}

// The table look-up of one colour, through the cache when there is one. The table and cache are
// passed as values so the pixel loop keeps them in registers (its byte stores may alias
// anything reached through the object).
[[gnu::always_inline]] inline Rgb DeviceRgb(const uint32_t *lut, CMSCOLORCACHE *cache, uint32_t key,
                                            Rgb c) {
    if (cache == nullptr) {
        cms_Lut_Type1(lut, &c.r, &c.g, &c.b);
        return c;
    }
    CMSCOLORCACHE &entry = cache[CacheIndex(c)];
    // The key alone decides a hit, so an entry must never hold a key without its matching result.
    // Keys may come with R low or B low, depending on the caller, yet cannot be confused: a colour
    // and its R/B swap share an entry only if r + 2b equals b + 2r, which means r equals b and
    // both are the same colour.
    if (entry.dwColor == key) return {entry.R, entry.G, entry.B};
    cms_Lut_Type1(lut, &c.r, &c.g, &c.b);
    // Replaces whatever colour held the entry before; there is no chaining, so two colours that
    // share an index and alternate are interpolated each time.
    entry = {key, c.r, c.g, c.b};
    return c;
}

const uint32_t *LutOf(const OBJGAMMA &slot) {
    // cms_Lut_Type1 reads the table as 32-bit words, whereas SrgbDeviceGrey hands the same field
    // on in its declared type.
    return reinterpret_cast<const uint32_t *>(slot.lpLut);
}

uint32_t DeviceRgb1C(void *object, uint32_t colour, int kind, int order) {
    const bool rLow = ThreeChannel(order).rLow;
    const OBJGAMMA &slot = Slot(object, kind);
    // The whole word serves as the key, top byte included, so the same RGB with another top byte
    // misses the cache and is interpolated again. The result is still right, as the top byte plays
    // no part in the look-up and ToWord restores it.
    return ToWord(DeviceRgb(LutOf(slot), slot.lpdt_ColorCache, colour, FromWord(colour, rLow)),
                  rLow, colour);
}

void DeviceRgb1R(void *object, uint8_t *source, uint8_t *destination, int count, int kind,
                 int order) {
    const OBJGAMMA &slot = Slot(object, kind);
    const uint32_t *const lut = LutOf(slot);
    CMSCOLORCACHE *const cache = slot.lpdt_ColorCache;
    WithLayout(ThreeChannel(order), [&]<bool kRLow, int kSize>() {
        const uint8_t *in = source;
        uint8_t *out = destination;
        for (int i = 0; i < count; ++i, in += kSize, out += kSize) {
            const Rgb c{in[kRLow ? 0 : 2], in[1], in[kRLow ? 2 : 0]};
            // The key is rebuilt with R low and a zero top byte whatever the pixel layout, so
            // lines of different orders share cache entries.
            const Rgb d = DeviceRgb(lut, cache, c.r | uint32_t(c.g) << 8 | uint32_t(c.b) << 16, c);
            // Only the three colour bytes are stored; a four-byte pixel's fourth destination byte
            // keeps its old value.
            out[kRLow ? 0 : 2] = d.r;
            out[1] = d.g;
            out[kRLow ? 2 : 0] = d.b;
        }
    });
}

}  // namespace

// Defines the exported single and line functions of one name as thin forwards to the given
// templates, which keeps both of one signature for the tables below.
#define ZV_CMSCONV_PAIR(name, single, line)                                                \
    uint32_t CmsConv_1C_##name(void *object, uint32_t colour, int kind, int order) {       \
        return single(object, colour, kind, order);                                        \
    }                                                                                      \
    void CmsConv_1R_##name(void *object, uint8_t *source, uint8_t *destination, int count, \
                           int kind, int order) {                                          \
        line(object, source, destination, count, kind, order);                             \
    }
// The parentheses around the line template are needed: the comma between its arguments would
// otherwise split it into two macro arguments.
#define ZV_CMSCONV_3CH_GREY(name, rule, copyFourth) \
    ZV_CMSCONV_PAIR(3ch_##name, Grey1C3ch<rule>, (Grey1R3ch<rule, copyFourth>))
#define ZV_CMSCONV_1CH_GREY(name, rule) \
    ZV_CMSCONV_PAIR(1ch_##name, Grey1C1ch<rule>, Grey1R1ch<rule>)

// The names ending in _2 forward to the same code as their plain counterparts, so a change to the
// shared template alters both versions.
ZV_CMSCONV_PAIR(3ch_sRGBtodRGB, DeviceRgb1C, DeviceRgb1R)
ZV_CMSCONV_PAIR(3ch_sRGBtodRGB_2, DeviceRgb1C, DeviceRgb1R)
ZV_CMSCONV_PAIR(3ch_sRGBtoKWTRGB, KwtRgb1C, KwtRgb1R)
ZV_CMSCONV_3CH_GREY(sRGBtoKWTGray, SrgbKwtGrey, false)
ZV_CMSCONV_3CH_GREY(KWTRGBtoKWTGray, KwtKwtGrey, false)
ZV_CMSCONV_3CH_GREY(dRGBtodGray, DeviceGrey, false)
ZV_CMSCONV_3CH_GREY(sRGBtodGray, SrgbDeviceGrey, false)
ZV_CMSCONV_3CH_GREY(sRGBtodGray_2, SrgbDeviceGrey, false)
ZV_CMSCONV_3CH_GREY(sRGBtoGray, SrgbGrey, true)
ZV_CMSCONV_3CH_GREY(NTSCTEMStoGray, NtscTemsGrey, true)
ZV_CMSCONV_3CH_GREY(NTSCPCLtoGray, NtscPclGrey, true)
ZV_CMSCONV_3CH_GREY(AverageGray, AverageGrey, true)
ZV_CMSCONV_1CH_GREY(sRGBtoKWTGray, SrgbKwtGrey)
ZV_CMSCONV_1CH_GREY(KWTRGBtoKWTGray, KwtKwtGrey)
ZV_CMSCONV_1CH_GREY(sRGBtoGray, SrgbGrey)
ZV_CMSCONV_1CH_GREY(NTSCTEMStoGray, NtscTemsGrey)
ZV_CMSCONV_1CH_GREY(NTSCPCLtoGray, NtscPclGrey)
ZV_CMSCONV_1CH_GREY(NewNTSCPCLtoGray, NewNtscPclGrey)
ZV_CMSCONV_1CH_GREY(dRGBtodGray, DeviceGrey)
ZV_CMSCONV_1CH_GREY(sRGBtodGray, SrgbDeviceGrey)
ZV_CMSCONV_1CH_GREY(sRGBtodGray_2, SrgbDeviceGrey)
ZV_CMSCONV_1CH_GREY(AverageGray, AverageGrey)
#undef ZV_CMSCONV_PAIR
#undef ZV_CMSCONV_3CH_GREY
#undef ZV_CMSCONV_1CH_GREY

namespace {

// The finishing pair of one grey family, single and line.
struct Pair1C1R {
    LPFN_CMSCONV1C single;
    LPFN_CMSCONV1R line;
};

// Single and line entries are set together from one pair, so a lone colour and a line of the same
// kind get the same conversion.
void SetThreeChannel(DRASK_OBJ &o, int kind, Pair1C1R pair) {
    o.pfnCMSCONV_1Color3ch[kind] = pair.single;
    o.pfnCMSCONV_1Raster3ch[kind] = pair.line;
}
void SetOneChannel(DRASK_OBJ &o, int kind, Pair1C1R pair) {
    o.pfnCMSCONV_1Color1ch[kind] = pair.single;
    o.pfnCMSCONV_1Raster1ch[kind] = pair.line;
}

#define ZV_PAIR(name)                        \
    Pair1C1R {                               \
        CmsConv_1C_##name, CmsConv_1R_##name \
    }

// Tries 4000, 3000, 2000 and 1000 bytes and keeps the first that succeeds. If all fail, the
// pointer stays null and iCorrectBufSize ends at 0. An existing buffer is kept, so repeated
// initialisation does not allocate again.
void MakeCorrectBuffer(DRASK_OBJ &o) {
    if (o.lpCorrectBuf != nullptr) return;
    // The loop ends only on exactly 0, so kCorrectBufSize must stay a multiple of 1000.
    for (o.iCorrectBufSize = kCorrectBufSize; o.iCorrectBufSize != 0; o.iCorrectBufSize -= 1000) {
        o.lpCorrectBuf = static_cast<uint8_t *>(zrWclHeapAlloc(nullptr, 0, o.iCorrectBufSize));
        if (o.lpCorrectBuf != nullptr) return;
    }
}

// Profile-matched: version 1 only for switch 1, version 2 for any nonzero switch.
bool Matched(const DRASK_OBJ &o, int kind, bool version2) {
    const char sw = o.obj[kind].MatchGamma_sw;
    return version2 ? sw != 0 : sw == 1;
}

// Writes an entry only where a conversion is called for. Matched colour output, and any correction
// type other than 1 or 2, leave the entry at its previous value. For type 2 in mono with a switch
// of 2, version 2 counts as matched and takes dRGBtodGray, while version 1 takes sRGBtodGray.
void ChooseThreeChannel(DRASK_OBJ &o, int kind, bool version2) {
    const bool matched = Matched(o, kind, version2);
    const bool mono = o.ColorMono_sw == 1;
    switch (o.dwGammaCorrectionType) {
        case 1:
            if (mono) {
                SetThreeChannel(
                    o, kind, matched ? ZV_PAIR(3ch_KWTRGBtoKWTGray) : ZV_PAIR(3ch_sRGBtoKWTGray));
            } else if (!matched) {
                SetThreeChannel(o, kind, ZV_PAIR(3ch_sRGBtoKWTRGB));
            }
            break;
        case 2:
            if (mono) {
                SetThreeChannel(o, kind,
                                matched    ? ZV_PAIR(3ch_dRGBtodGray)
                                : version2 ? ZV_PAIR(3ch_sRGBtodGray_2)
                                           : ZV_PAIR(3ch_sRGBtodGray));
            } else if (!matched) {
                SetThreeChannel(o, kind,
                                version2 ? ZV_PAIR(3ch_sRGBtodRGB_2) : ZV_PAIR(3ch_sRGBtodRGB));
            }
            break;
        default: break;
    }
}

// Unlike the three-channel choice this one always writes an entry. Types without a case, such as 0
// or 2, get the plain sRGB grey.
void ChooseOneChannel(DRASK_OBJ &o, int kind, bool version2) {
    const bool matched = Matched(o, kind, version2);
    switch (o.dwRGBtoGrayType) {
        case 1:
            SetOneChannel(o, kind,
                          matched ? ZV_PAIR(1ch_KWTRGBtoKWTGray) : ZV_PAIR(1ch_sRGBtoKWTGray));
            break;
        case 3: SetOneChannel(o, kind, ZV_PAIR(1ch_NTSCPCLtoGray)); break;
        case 4: SetOneChannel(o, kind, ZV_PAIR(1ch_NTSCTEMStoGray)); break;
        case 5:
            SetOneChannel(o, kind,
                          matched    ? ZV_PAIR(1ch_dRGBtodGray)
                          : version2 ? ZV_PAIR(1ch_sRGBtodGray_2)
                                     : ZV_PAIR(1ch_sRGBtodGray));
            break;
        case 6: SetOneChannel(o, kind, ZV_PAIR(1ch_NewNTSCPCLtoGray)); break;
        case 7: SetOneChannel(o, kind, ZV_PAIR(1ch_AverageGray)); break;
        default: SetOneChannel(o, kind, ZV_PAIR(1ch_sRGBtoGray)); break;
    }
}

// Rules of initialize type 1 hand the reference kind's converters to their slot of the sub-object
// object, which then shares the correction buffer. A reference past the three kinds (data-file
// input) is skipped.
void HandOver(DRASK_OBJ &o) {
    if (o.lpCmsSubObjInfo == nullptr || o.lpNext == nullptr) return;
    auto &next = *static_cast<DRASK_OBJ *>(o.lpNext);
    const CMSSUBOBJINFO &info = *o.lpCmsSubObjInfo;
    for (int i = 0; i < info.wSubObjectCount; ++i) {
        const CMSSUBOBJDATA &rule = info.data[i];
        if (rule.dwSubObjectInitializeType != 1 || rule.dwRefObjectType >= kCmsKinds) continue;
        // A rule of type 0x8201 with reference 0 copies kind 0's four converters to slot 1. Types
        // other than 0x8101 and 0x8201 share slot 2, where the last rule in the table wins.
        const int s = SubObjectSlot(rule.dwSubObjectType);
        const int ref = int(rule.dwRefObjectType);
        next.pfnCMSCONV_1Color1ch[s] = o.pfnCMSCONV_1Color1ch[ref];
        next.pfnCMSCONV_1Raster1ch[s] = o.pfnCMSCONV_1Raster1ch[ref];
        next.pfnCMSCONV_1Color3ch[s] = o.pfnCMSCONV_1Color3ch[ref];
        next.pfnCMSCONV_1Raster3ch[s] = o.pfnCMSCONV_1Raster3ch[ref];
    }
    // Only the pointer is shared, so both objects name one allocation, and it must be freed once.
    if (o.lpCorrectBuf != nullptr) next.lpCorrectBuf = o.lpCorrectBuf;
}

void LoopInit(DRASK_OBJ *object, bool version2) {
    if (object == nullptr) return;
    DRASK_OBJ &o = *object;
    MakeCorrectBuffer(o);
    for (int kind = 0; kind < kCmsKinds; ++kind) {
        ChooseThreeChannel(o, kind, version2);
        ChooseOneChannel(o, kind, version2);
    }
    // Has to follow the loop, since it copies converters out of the tables the loop has just
    // filled.
    HandOver(o);
}

}  // namespace

void CmsConv_LoopInit(DRASK_OBJ *object) {
    LoopInit(object, false);
}

void CmsConv_LoopInit2(DRASK_OBJ2 *object) {
    LoopInit(object, true);
}

// Fills kind 0 alone, from the grey type only: the correction type, the mono switch and the match
// switches are not consulted, and nothing is handed to a sub-object object. Types 1, 5 and 6,
// which have their own converters in ChooseOneChannel, take the sRGB grey here.
void CmsConv_LoopInitForTruth(DRASK_OBJ2 *object) {
    if (object == nullptr) return;
    MakeCorrectBuffer(*object);
    Pair1C1R three, one;
    switch (object->dwRGBtoGrayType) {
        case 3: three = ZV_PAIR(3ch_NTSCPCLtoGray), one = ZV_PAIR(1ch_NTSCPCLtoGray); break;
        case 4: three = ZV_PAIR(3ch_NTSCTEMStoGray), one = ZV_PAIR(1ch_NTSCTEMStoGray); break;
        case 7: three = ZV_PAIR(3ch_AverageGray), one = ZV_PAIR(1ch_AverageGray); break;
        default: three = ZV_PAIR(3ch_sRGBtoGray), one = ZV_PAIR(1ch_sRGBtoGray); break;
    }
    SetThreeChannel(*object, 0, three);
    SetOneChannel(*object, 0, one);
}
