// Fuzzes the halftone records: a matrix description of any version, depth, colour count and sides
// taken from the input is installed into a halftone object whose kinds screen with matrices,
// error diffusion or TBIC; lines of input-chosen geometries are screened into buffers of exactly
// the size a line may write, and both matrix reports are read back into buffers of the size they
// announce.
#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/CMLIB32/htobj.h"

namespace {

class Input {
public:
    Input(const uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t Half() { return uint16_t(Byte() << 8 | Byte()); }
    // What is left, for the matrix and source values.
    const uint8_t *rest() const { return p_; }
    std::size_t left() const { return std::size_t(end_ - p_); }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// A buffer of n bytes filled from the input's remainder (repeated), or a pattern without one.
std::vector<uint8_t> Fill(const Input &in, std::size_t n, uint8_t salt) {
    std::vector<uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = in.left() ? uint8_t(in.rest()[i % in.left()] + salt) : uint8_t(i * 37 + salt);
    return out;
}

// The description and the matrices it points at, sized by what it declares.
struct Description {
    DITHERV6 storage{};
    std::vector<uint8_t> planes[4];
};

void MakeDescription(Input &in, Description &d) {
    const uint32_t version = in.Byte() % 8;
    constexpr uint32_t kDepths[] = {1, 2, 4, 1, 2, 4, 0, 3, 8};
    const uint32_t depth = kDepths[in.Byte() % 9];
    const uint32_t colours = in.Byte() % 6;
    const uint32_t angle = in.Byte() % 5;
    const uint32_t inBits = in.Byte() % 17;
    uint32_t w[4], h[4];
    for (int p = 0; p < 4; ++p) {
        w[p] = in.Byte() % 40;
        h[p] = w[p] + in.Byte() % 3 - 1;  // sometimes below the width
    }
    const uint32_t levels = depth > 0 && depth < 16 ? (1u << depth) - 1 : 1;
    // Two bytes per value covers the high-quality copies.
    const auto bytes = [&](int p, uint32_t count) {
        return std::size_t(w[p]) * (h[p] + 1) * levels * count * 2 + 1;
    };
    const bool perPlane = version == 2 || version == 4 || version == 6;
    for (int p = 0; p < (perPlane ? 4 : 1); ++p)
        d.planes[p] = Fill(in, bytes(p, perPlane ? 1 : colours), uint8_t(p));
    void *m[4] = {d.planes[0].data(), d.planes[1].data(), d.planes[2].data(), d.planes[3].data()};
    switch (version) {
        case 2:
        case 4: {
            DITHERV4 v{version, w[0],  h[0],  w[1],   h[1], w[2], h[2], w[3],
                       h[3],    depth, angle, inBits, m[0], m[1], m[2], m[3]};
            if (version == 2) {
                DITHERV2 v2{2,    w[0],  h[0],  w[1], h[1], w[2], h[2], w[3],
                            h[3], depth, angle, m[0], m[1], m[2], m[3]};
                std::memcpy(&d.storage, &v2, sizeof v2);
            } else {
                std::memcpy(&d.storage, &v, sizeof v);
            }
            break;
        }
        case 6: {
            DITHERV6 v{};
            v.dwVersion = 6;
            for (int p = 0; p < 4; ++p) v.plane[p] = {w[p], h[p], in.Byte(), in.Byte(), in.Byte()};
            v.dwBitDepth = depth;
            v.dwAngle = angle;
            v.dwInBitCount = inBits;
            v.lpDitherMatrixK = m[0];
            v.lpDitherMatrixY = m[1];
            v.lpDitherMatrixM = m[2];
            v.lpDitherMatrixC = m[3];
            d.storage = v;
            break;
        }
        case 5: {
            DITHERV5 v{5, colours, w[0], h[0], in.Byte(), in.Byte(), depth, angle, inBits, m[0]};
            std::memcpy(&d.storage, &v, sizeof v);
            break;
        }
        default: {  // 1 and 3, and the unknown versions with the same layout
            DITHERV3 v{version, colours, w[0], h[0], depth, angle, inBits, m[0]};
            if (version == 1) {
                DITHERINFO v1{1, colours, w[0], h[0], depth, angle, m[0]};
                std::memcpy(&d.storage, &v1, sizeof v1);
            } else {
                std::memcpy(&d.storage, &v, sizeof v);
            }
            break;
        }
    }
}

int BitsOf(int16_t dither) {
    return (dither & HT_DITHER_4BIT) ? 4 : (dither & HT_DITHER_2BIT) ? 2 : 1;
}

// Screens a few lines of every kind and plane into buffers of exactly what a line may write.
void ScreenLines(Input &in, HTparmExNT *obj, int hposition, int leftwhite, int srcpixels,
                 int rightwhite) {
    HT_FuncInit(obj, hposition, leftwhite, srcpixels, rightwhite, nullptr);
    const int lines = 1 + in.Byte() % 4;
    for (int kind = 0; kind < 3; ++kind) {
        const HTFUNCEX &f = obj->htfuncex[kind];
        if (f.lpht == nullptr) continue;
        const UCparm &ucp = static_cast<HTparmEx *>(f.lpht)->ucp;
        const int bits = BitsOf(ucp.dither);
        const bool none = ucp.dither & HT_DITHER_NONE;
        // Diffusion and TBIC place the first pixel at bit hposition mod 8 of the byte after the
        // left blank bytes; the screeners continue from the left blank pixels.
        const bool diffusion =
            !(ucp.mode & HT_MODE_HQ) && !none && (ucp.dither & (HT_DITHER_ED | HT_DITHER_TBIC));
        const std::size_t written =
            diffusion
                ? std::size_t(leftwhite / 8) + ((hposition & 7) + srcpixels + 7) / 8
                : (std::size_t(leftwhite + srcpixels + (none ? rightwhite : 0)) * bits + 7) / 8;
        const std::size_t step = (ucp.mode & HT_MODE_COLOUR) ? 4 : 1;
        const std::size_t valueBytes = (ucp.mode & HT_MODE_HQ) ? 2 : 1;
        std::vector<uint8_t> src = Fill(in, std::size_t(srcpixels) * step * valueBytes + 1, 0);
        for (int v = 0; v < lines; ++v) {
            for (int color = 0; color < 4; ++color) {
                std::vector<uint8_t> dst(written);
                HT_1RasterEx(obj, src.data(), dst.data(), color, v + in.Byte(), kind);
            }
        }
    }
}

// Reads both reports of each kind into buffers of the size they announce.
void Reports(HTparmExNT *obj, int angle) {
    constexpr int32_t kLimit = 1 << 20;
    for (int kind = 0; kind < 3; ++kind) {
        const int32_t size = HT_GetMatrixEx2(obj, nullptr, angle, 0, kind);
        if (size > 0 && size < kLimit) {
            std::vector<uint8_t> report(static_cast<std::size_t>(size));
            HT_GetMatrixEx2(obj, report.data(), angle, 0, kind);
        }
        for (int four = 0; four < 2; ++four) {
            const int older = HT_GetMatrixEx(obj, nullptr, four, kind);
            if (older > 0 && older < kLimit) {
                std::vector<uint8_t> report(static_cast<std::size_t>(older));
                HT_GetMatrixEx(obj, report.data(), four, kind);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    UCparm ucp{};
    ucp.mode = int16_t(in.Byte() & (HT_MODE_COLOUR | HT_MODE_HQ));
    for (int16_t &dither : ucp.ditherEx) dither = int16_t(in.Half());
    ucp.dither = ucp.ditherEx[0];
    auto *obj = static_cast<HTparmExNT *>(HT_startEx(&ucp));
    if (obj == nullptr) return 0;

    Description d;
    MakeDescription(in, d);
    HT_SetMatrixEx(obj, &d.storage, in.Byte() % 4);

    // Two geometries, so diffusion and TBIC lines grow.
    for (int round = 0; round < 2; ++round) {
        const int hposition = in.Half() % 3000;
        const int leftwhite = in.Byte() % 40;
        const int srcpixels = (in.Half() % 700) * (round + 1);
        const int rightwhite = in.Byte() % 40;
        ScreenLines(in, obj, hposition, leftwhite, srcpixels, rightwhite);
    }
    Reports(obj, in.Byte() % 5);
    for (void *record : obj->lpHT) HT_ClrErrBuf(record);
    HT_endEx(obj);
    return 0;
}
