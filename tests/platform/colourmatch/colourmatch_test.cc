// The colour-matching stand-in through its sixteen entries, compared with lcms2 on the same
// profiles and with transicc; profiles are the ones the build writes (tests/support).
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/library.h"
#include "colour/QEMVX/vmx_api.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::readFile;

// The two literals are joined at compile time, so ZV_BINARY_DIR has to be a string literal. The
// closing slash lets file names be appended directly.
const std::string kProfiles = ZV_BINARY_DIR "/profiles/";

// The entries are bound by their position in kVmxEntryNames, so a change in the order of that
// table would tie these pointers to the wrong functions. The library member has to stay first,
// because the initialisers below it use its handle.
struct Vmx {
    zv::base::Library library = zv::base::Library::Open(ZV_COLOURMATCH_LIBRARY);
    template <typename Fn>
    Fn Get(const char *name) const {
        // A name that is missing gives a null pointer here without any message; the first test
        // checks that each of the names can be found.
        return reinterpret_cast<Fn>(dlsym(library.handle(), name));
    }
    LPFNVMXCREATECOLORMATCHINGXFORM create =
        Get<LPFNVMXCREATECOLORMATCHINGXFORM>(kVmxEntryNames[0]);
    LPFNVMXDISPOSEXFORM dispose = Get<LPFNVMXDISPOSEXFORM>(kVmxEntryNames[1]);
    LPFNVMXMATCHCOLORS matchColors = Get<LPFNVMXMATCHCOLORS>(kVmxEntryNames[2]);
    LPFNVMXMATCHPIXMAP matchPixmap = Get<LPFNVMXMATCHPIXMAP>(kVmxEntryNames[3]);
    LPFNVMXGETSYSPROFILEPATH sysPath = Get<LPFNVMXGETSYSPROFILEPATH>(kVmxEntryNames[6]);
    LPFNVMXOPENPROFILE open = Get<LPFNVMXOPENPROFILE>(kVmxEntryNames[7]);
    LPFNVMXCLOSEPROFILE close = Get<LPFNVMXCLOSEPROFILE>(kVmxEntryNames[8]);
    LPFNVMXCREATECOLORMATCHINGXFORMFROMPROFILEHANDLES createFromHandles =
        Get<LPFNVMXCREATECOLORMATCHINGXFORMFROMPROFILEHANDLES>(kVmxEntryNames[9]);
};

const Vmx &Library() {
    // The library is opened on first use and then shared by all tests in the process, so handles
    // made in one test refer to the same loaded copy.
    static const Vmx vmx;
    return vmx;
}

// The descriptor points into the string and copies nothing, so the string has to outlive each use
// of it. The length is passed separately to let a test claim a size that differs from the real
// one.
vmxProfileDescriptor Describe(const std::string &bytes, uint64_t length) {
    vmxProfileDescriptor d{};
    d.version = kVmxDescriptorVersion;
    d.type = kVmxProfileInMemory;
    d.data.memory = {bytes.data(), length};
    return d;
}
vmxProfileDescriptor Describe(const std::string &bytes) {
    return Describe(bytes, bytes.size());
}

// The transform is disposed of at the end of the scope, also when a failed assertion leaves the
// test early. A creation that failed leaves the handle null, and dispose is then not called.
struct Xform {
    vmxXformHdl handle = nullptr;
    ~Xform() {
        if (handle != nullptr) Library().dispose(handle);
    }
};

// Rendering values run from 1 to 4, each one above the lcms2 intent it stands for: 1 is perceptual
// (0) and 2 is relative colorimetric (1). Both descriptors are locals that end with this call,
// while the handle passes to the caller's Xform.
vmxErr Create(const std::string &source, const std::string &destination, uint32_t rendering,
              Xform &out) {
    const vmxProfileDescriptor s = Describe(source), d = Describe(destination);
    return Library().create(&s, &d, nullptr, &out.handle, nullptr, 0, 2, rendering);
}

// lcms2's own transform of the same profiles, the oracle.
struct Oracle {
    // The members are initialised in the order they are declared, so both profiles are open before
    // the transform that is built from them.
    cmsHPROFILE in, out;
    cmsHTRANSFORM transform;
    Oracle(const std::string &source, const std::string &destination, cmsUInt32Number intent,
           cmsUInt32Number inFormat, cmsUInt32Number outFormat)
        : in(cmsOpenProfileFromMem(source.data(), source.size())),
          out(cmsOpenProfileFromMem(destination.data(), destination.size())),
          transform(cmsCreateTransform(in, inFormat, out, outFormat, intent, 0)) {}
    ~Oracle() {
        cmsDeleteTransform(transform);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
    }
};

std::vector<uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    // The generator gives the same numbers for the same seed on every platform, so a failure can
    // be repeated. The cast keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) b = uint8_t(random());
    return bytes;
}

// Describes one line of interleaved pixels through three component pointers into the same buffer,
// which the caller must keep alive. With reversed set and a distance of 4, pixel i has blue at
// 4*i, green at 4*i+1, red at 4*i+2 and an X byte at 4*i+3.
vmxPixmap Pixmap(uint8_t *pixels, uint32_t count, uint32_t distance, bool reversed) {
    vmxPixmap map{};
    map.version = 1;
    map.numComps = 3;
    map.baseAddr[0] = reversed ? pixels + 2 : pixels;
    map.baseAddr[1] = pixels + 1;
    map.baseAddr[2] = reversed ? pixels : pixels + 2;
    map.numPixels = count;
    map.bits[0] = map.bits[1] = map.bits[2] = 8;
    map.pixelDist = distance;
    // There is no padding after the last pixel: 300 pixels at a distance of 4 give 1200 bytes.
    map.rowBytes = count * distance;
    return map;
}

TEST(ColourMatchStandIn, ExportsExactlyTheSixteenNamesAndEachBinds) {
    ASSERT_TRUE(Library().library.loaded());
    const std::set<std::string> names = zv::test::definedDynamicNames(ZV_COLOURMATCH_LIBRARY);
    // Comparing whole sets catches an extra export as well as a missing one. The export list used
    // by the build is held to the same names.
    std::set<std::string> expected(std::begin(kVmxEntryNames), std::end(kVmxEntryNames));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(zv::test::listedExports(ZV_COLOURMATCH_EXPORTS), expected);
    for (const char *name : kVmxEntryNames)
        EXPECT_NE(dlsym(Library().library.handle(), name), nullptr) << name;
}

TEST(ColourMatchStandIn, SrgbToSrgbKeepsColoursAndLinesWithinOne) {
    const std::string srgb = readFile(kProfiles + "sRGB.icc");
    Xform x;
    ASSERT_EQ(Create(srgb, srgb, 1, x), kVmxNoErr);
    std::vector<uint8_t> line = RandomBytes(3 * 997, 1);
    std::vector<uint8_t> out(line.size());
    vmxPixmap in = Pixmap(line.data(), 997, 3, false), to = Pixmap(out.data(), 997, 3, false);
    ASSERT_EQ(Library().matchPixmap(x.handle, &in, &to, nullptr, 0), kVmxNoErr);
    // One step of difference is allowed because the colours go through a conversion and are
    // rounded back to 8 bits, even though both profiles are the same.
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_NEAR(out[i], line[i], 1) << i;
    // The first 300 bytes are 100 pixels, each sent alone through the entry for single colours.
    for (std::size_t i = 0; i + 3 <= 300; i += 3) {
        vmxColor16 c{}, m{};
        // The 8-bit value goes into the high byte, so 0x80 becomes 0x8000, and the shift by 8
        // below brings the result back to the same scale.
        c.rgb16 = {uint16_t(line[i] << 8), uint16_t(line[i + 1] << 8), uint16_t(line[i + 2] << 8)};
        ASSERT_EQ(Library().matchColors(x.handle, &c, &m, 1), kVmxNoErr);
        EXPECT_NEAR(m.rgb16.red >> 8, line[i], 1);
        EXPECT_NEAR(m.rgb16.green >> 8, line[i + 1], 1);
        EXPECT_NEAR(m.rgb16.blue >> 8, line[i + 2], 1);
    }
}

// Every rendering value, every pixel layout and single colours in 16 bits equal lcms2 itself.
TEST(ColourMatchStandIn, PrinterMatchingEqualsLcms2ByteForByte) {
    const std::string srgb = readFile(kProfiles + "sRGB.icc");
    const std::string printer = readFile(kProfiles + "ZVL110A.icc");
    constexpr uint32_t kCount = 1000;
    const std::vector<uint8_t> rgb = RandomBytes(3 * kCount, 2);
    for (uint32_t rendering = 1; rendering <= 4; ++rendering) {
        SCOPED_TRACE(rendering);
        Xform x;
        ASSERT_EQ(Create(srgb, printer, rendering, x), kVmxNoErr);
        // The oracle takes the lcms2 intent, hence the value one lower. It is computed once in
        // plain RGB order, and all eight pixel layouts below are compared with that one result.
        Oracle bytes(srgb, printer, rendering - 1, TYPE_RGB_8, TYPE_RGB_8);
        std::vector<uint8_t> want(rgb.size());
        cmsDoTransform(bytes.transform, rgb.data(), want.data(), kCount);
        for (uint32_t distance : {3u, 4u}) {
            for (bool reversedIn : {false, true}) {
                for (bool reversedOut : {false, true}) {
                    SCOPED_TRACE(testing::Message() << distance << reversedIn << reversedOut);
                    // The output starts as 0xA5 throughout, so bytes that the library fails to
                    // write do not pass for zeros it wrote.
                    std::vector<uint8_t> in(distance * kCount), out(distance * kCount, 0xA5);
                    for (uint32_t i = 0; i < kCount; ++i) {
                        // The same colours are laid out for each case. In reversed order component
                        // 0 goes to offset 2 and component 2 to offset 0, while green stays at 1;
                        // the check below undoes the output order in the same way.
                        for (int c = 0; c < 3; ++c)
                            in[distance * i + (reversedIn ? 2 - c : c)] = rgb[3 * i + c];
                        // The fourth byte changes from pixel to pixel, 1, 8, 15 and so on modulo
                        // 256, so a constant filler or a byte taken from a neighbouring pixel
                        // would be noticed.
                        if (distance == 4) in[4 * i + 3] = uint8_t(i * 7 + 1);  // the X byte
                    }
                    vmxPixmap s = Pixmap(in.data(), kCount, distance, reversedIn);
                    vmxPixmap d = Pixmap(out.data(), kCount, distance, reversedOut);
                    ASSERT_EQ(Library().matchPixmap(x.handle, &s, &d, nullptr, 0), kVmxNoErr);
                    for (uint32_t i = 0; i < kCount; ++i) {
                        for (int c = 0; c < 3; ++c) {
                            ASSERT_EQ(out[distance * i + (reversedOut ? 2 - c : c)],
                                      want[3 * i + c])
                                << i;
                        }
                        if (distance == 4) {
                            ASSERT_EQ(out[4 * i + 3], uint8_t(i * 7 + 1)) << "X copied unchanged";
                        }
                    }
                }
            }
        }
        // Single colours are compared with a 16-bit oracle and must match exactly, because both
        // sides get the same 16-bit input.
        Oracle words(srgb, printer, rendering - 1, TYPE_RGB_16, TYPE_RGB_16);
        for (uint32_t i = 0; i < 200; ++i) {
            const uint16_t in16[3] = {uint16_t(rgb[3 * i] << 8), uint16_t(rgb[3 * i + 1] << 8),
                                      uint16_t(rgb[3 * i + 2] << 8)};
            uint16_t want16[3];
            cmsDoTransform(words.transform, in16, want16, 1);
            vmxColor16 c{}, m{};
            c.rgb16 = {in16[0], in16[1], in16[2]};
            ASSERT_EQ(Library().matchColors(x.handle, &c, &m, 1), kVmxNoErr);
            EXPECT_EQ(m.rgb16.red, want16[0]);
            EXPECT_EQ(m.rgb16.green, want16[1]);
            EXPECT_EQ(m.rgb16.blue, want16[2]);
        }
    }
}

TEST(ColourMatchStandIn, ProfileHandlesMakeTheSameTransformAndAGreyDestinationFillsAllThree) {
    const std::string srgb = readFile(kProfiles + "sRGB.icc");
    const std::string grey = readFile(kProfiles + "ZVLK.PRF");
    const vmxProfileDescriptor s = Describe(srgb), d = Describe(grey);
    vmxProfileHdl hs = nullptr, hd = nullptr;
    ASSERT_EQ(Library().open(&s, &hs, 1), kVmxNoErr);
    ASSERT_EQ(Library().open(&d, &hd, 1), kVmxNoErr);
    Xform x;
    ASSERT_EQ(Library().createFromHandles(hs, hd, nullptr, &x.handle, nullptr, 0, 0x0D02, 2),
              kVmxNoErr);
    // The profile handles are closed before the transform is used, so the transform must keep
    // working without them.
    EXPECT_EQ(Library().close(hs), kVmxNoErr);
    EXPECT_EQ(Library().close(hd), kVmxNoErr);
    // Rendering 2 above corresponds to this intent. The oracle writes one grey byte per pixel,
    // where the library has to write three.
    Oracle oracle(srgb, grey, INTENT_RELATIVE_COLORIMETRIC, TYPE_RGB_8, TYPE_GRAY_8);
    std::vector<uint8_t> line = RandomBytes(4 * 300, 3), out(line.size(), 0x5A);
    vmxPixmap in = Pixmap(line.data(), 300, 4, true), to = Pixmap(out.data(), 300, 4, true);
    ASSERT_EQ(Library().matchPixmap(x.handle, &in, &to, nullptr, 0), kVmxNoErr);
    for (int i = 0; i < 300; ++i) {
        // The line is in reversed order, so red is read from offset 2 and blue from offset 0 to
        // give the oracle plain RGB.
        const uint8_t rgb[3] = {line[4 * i + 2], line[4 * i + 1], line[4 * i]};
        uint8_t want = 0;
        cmsDoTransform(oracle.transform, rgb, &want, 1);
        EXPECT_EQ(out[4 * i], want);
        EXPECT_EQ(out[4 * i + 1], want);
        EXPECT_EQ(out[4 * i + 2], want);
        EXPECT_EQ(out[4 * i + 3], line[4 * i + 3]) << "X copied unchanged";
    }
}

// The descriptor's length bounds what the library reads: a header claiming more than was
// mapped, a length below a header, a null address or bytes lcms2 cannot read are refused.
TEST(ColourMatchStandIn, RefusesProfilesItCannotTrust) {
    const std::string srgb = readFile(kProfiles + "sRGB.icc");
    std::string garbage(512, '\x11');
    // The first four bytes of an ICC profile hold its size, highest byte first, so 0, 0, 2, 0 says
    // 512 and agrees with the real length. The refusal therefore has to come from the rest of the
    // contents.
    garbage[0] = garbage[1] = 0;
    garbage[2] = 2, garbage[3] = 0;  // header size 512
    struct Case {
        const char *what;
        vmxProfileDescriptor descriptor;
    } cases[] = {
        {"length shorter than the header says", Describe(srgb, srgb.size() - 1)},
        {"length below a header", Describe(srgb, 100)},
        {"no address", Describe(std::string(), 4096)},
        {"not a profile", Describe(garbage)},
        {"not in memory",
         [&] {
             // The bytes and the length are those of a good profile and the type alone is changed,
             // so nothing else can be the reason for the refusal.
             vmxProfileDescriptor d = Describe(srgb);
             d.type = 1;
             return d;
         }()},
    };
    // This case was described from a temporary string, whose address must not be used later. Null
    // replaces it, while the claimed length stays 4096.
    cases[2].descriptor.data.memory.address = nullptr;
    // The source is a good profile in each case, so a refused transform can be put down to the
    // destination.
    const vmxProfileDescriptor good = Describe(srgb);
    for (const Case &c : cases) {
        Xform x;
        EXPECT_NE(Library().create(&good, &c.descriptor, nullptr, &x.handle, nullptr, 0, 2, 1),
                  kVmxNoErr)
            << c.what;
        // The handle must remain null after a refusal, since Xform would otherwise hand it to
        // dispose at the end of the loop body.
        EXPECT_EQ(x.handle, nullptr) << c.what;
        vmxProfileHdl h = nullptr;
        EXPECT_NE(Library().open(&c.descriptor, &h, 1), kVmxNoErr) << c.what;
    }
    char folder[64];
    ASSERT_EQ(Library().sysPath(folder, sizeof folder), kVmxNoErr);
    EXPECT_STREQ(folder, "/usr/share/color/icc/");
}

TEST(ColourMatchStandIn, AgreesWithTransiccWithinOne) {
    const std::string printer = kProfiles + "ZVC121A.icc";
    const std::string srgb = readFile(kProfiles + "sRGB.icc");
    Xform x;
    ASSERT_EQ(Create(srgb, readFile(printer), 2, x), kVmxNoErr);
    // The table mixes full primaries and their pairs with greys and uneven colours. Each one is
    // written as a line of three numbers, and the results are read back in the same order.
    const uint8_t colours[12][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
                                    {0, 255, 255}, {255, 0, 255},   {128, 128, 128}, {64, 32, 200},
                                    {10, 200, 90}, {250, 240, 230}, {30, 30, 30},    {180, 90, 40}};
    std::string input;
    for (const auto &c : colours)
        input +=
            std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    zv::test::RunOptions options;
    options.input = input;
    // The option -t1 selects relative colorimetric, the same intent as rendering 2 above, and -n
    // keeps the output terse enough to be read as plain numbers.
    const auto run = zv::test::runProgram(
        {"transicc", "-n", "-s", "-t1", "-i" + kProfiles + "sRGB.icc", "-o" + printer}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream values(run.out);
    for (const auto &c : colours) {
        double want[3];
        // The values are read as doubles because they may carry fractions, while the library gives
        // whole bytes; this is what the tolerance of 1.0 allows for. Output that ends too soon
        // stops the test here.
        ASSERT_TRUE(values >> want[0] >> want[1] >> want[2]);
        std::array<uint8_t, 3> in{c[0], c[1], c[2]}, out{};
        vmxPixmap s = Pixmap(in.data(), 1, 3, false), d = Pixmap(out.data(), 1, 3, false);
        ASSERT_EQ(Library().matchPixmap(x.handle, &s, &d, nullptr, 0), kVmxNoErr);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], want[i], 1.0) << int(c[0]) << " " << i;
    }
}

}  // namespace
