// The host grey-to-black path: grey lines kept until their attribute lines arrive, then split by
// object class, turned into black and halftoned by the colour API, three grey lines to two 1-bit
// lines. The per-line engine calls are passed in, so the grouping is testable on its own.
#ifndef ZV_PAGEDATA_KERNELS_GRAY_TO_K_H
#define ZV_PAGEDATA_KERNELS_GRAY_TO_K_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::pagedata {

// The per-line engine calls: grey to black of `pixels` bytes, and the halftoning of a black line
// into 1-bit `dst` at vertical position `y`.
struct GrayToKEngine {
    void *user = nullptr;
    bool (*grayToK)(void *user, const uint8_t *src, uint8_t *dst, int pixels,
                    int objType) = nullptr;
    void (*halftone)(void *user, const uint8_t *src, uint8_t *dst, int y, int objType) = nullptr;
    // True when the halftoning of a line of zero black of this type sets no bit and leaves
    // nothing behind for later lines (a screen without memory, unlike error diffusion). Lines
    // that are white throughout then skip both calls when white turns into zero black. Null:
    // never assumed.
    bool (*blankStaysBlank)(void *user, int objType) = nullptr;
};

// Bytes of a 1-bit line of `greyBytes` pixels.
constexpr std::size_t OneBitLineBytes(std::size_t greyBytes) {
    return (greyBytes + 7) / 8;
}

// Bytes of an attribute line of `greyBytes` pixels (4 bits each).
constexpr std::size_t AttributeLineBytes(std::size_t greyBytes) {
    return (greyBytes + 1) / 2;
}

// Working lines of the conversion, kept by the caller from group to group and page to page:
// the class 1 and class 2 lines of three grey lines, a black line and four halftoned lines
// (given a grey line's room, whatever depth the halftoner writes).
struct GreyScratch {
    std::vector<uint8_t> split;  // 6 x grey bytes
    std::vector<uint8_t> black;  // 2 x grey bytes
    std::vector<uint8_t> bits;   // 4 x grey bytes
    // Per object type (1 and 2): whether white lines are skipped; -1 until asked. The colour
    // objects live for a page, so a page start forgets the answers.
    int skipWhite[2] = {-1, -1};
};

// Copies `lines` grey lines of `greyBytes` from `src` to `dst` and sets white[i] to 1 when line
// i is white (0xFF) throughout, else 0. False when a span is short.
bool CopyGreyLines(std::span<const uint8_t> src, std::span<uint8_t> dst, std::size_t greyBytes,
                   std::size_t lines, std::span<uint8_t> white);

// Converts `lines` grey lines of `greyBytes` with their attribute lines of `attrBytes` into
// 2 x ceil(lines / 3) 1-bit lines of OneBitLineBytes(greyBytes), written whole into `out`; a last group
// of one or two lines counts the missing lines as white. `y` is the halftone position of the
// first group and is advanced by 2 per group. False when the engine fails or a span is short.
bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out);
// The same over the caller's working lines; false also when they cannot be made. `white`, when
// it holds a byte per line, says which grey lines are white throughout (as CopyGreyLines gives
// it); otherwise the lines are looked at here.
bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out, GreyScratch &scratch,
                       std::span<const uint8_t> white = {});

// Mode-129 buffers of one job: grey and attribute lines kept across the bands of a page, the
// lines carried to the next band and the halftone position.
class GreyPage {
public:
    // Starts a page of `height` grey lines at least `width` pixels wide.
    void StartPage(int width, int height);
    // Keeps grey lines behind the carried ones; -1 without data or memory, -6 for lines narrower
    // than the page or a line length that changes within the page.
    int CopyRasterData(const uint8_t *data, int lineBytes, int lines);
    // Converts the kept lines with these attribute lines: the complete groups while the page is
    // incomplete, all of them at its end. 0 with the output lines (possibly none), -1 on an
    // engine or memory failure, -6 for attribute lines that do not match the kept grey lines.
    // `out` may be the vector of the last call: it is resized, not cleared, as every byte of its
    // lines is written.
    int ConvertGray8ToK1(const uint8_t *attributes, int attrLineBytes, int lines,
                         const GrayToKEngine &engine, std::vector<uint8_t> &out, int &outLineBytes,
                         int &outLines);
    // Gives the memory back at job end.
    void Release();

private:
    std::vector<uint8_t> grey_;
    std::vector<uint8_t> attributes_;
    std::vector<uint8_t> white_;  // per kept grey line: 1 when white throughout
    GreyScratch scratch_;
    std::size_t greyBytes_ = 0;
    std::size_t attrBytes_ = 0;
    std::size_t keptLines_ = 0;  // carried + new grey lines
    std::size_t newLines_ = 0;   // grey lines of the last band, still without attributes
    std::size_t carried_ = 0;    // lines left from the last conversion
    std::size_t received_ = 0;   // grey lines of the page so far
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    int y_ = 0;
};

}  // namespace zv::pagedata

#endif
