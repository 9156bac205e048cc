// The registration reader on a small registration page the driver made (200 x 90 pixels, 2 bits,
// no gaps), and on copies of it whose page parameters or run lists are spoiled.
#include "tools/zvstream-dump/registration_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_util.h"
#include "tools/zvstream-dump/pluv_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SamplePage() {
    const std::string text =
        zv::test::readFile(ZV_SOURCE_DIR "/tests/fuzz/tools/corpus/registration-page.bin");
    return Bytes(text.begin(), text.end());
}

zvstream::RegistrationResult Decode(const Bytes &stream) {
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
}

// Offset of the first occurrence of a byte pattern.
size_t Find(const Bytes &stream, const Bytes &pattern) {
    const auto at = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, stream.end());
    return static_cast<size_t>(at - stream.begin());
}

TEST(RegistrationReader, SamplePageGivesItsParametersRunsAndEveryLineOfEachColour) {
    const zvstream::RegistrationResult result = Decode(SamplePage());
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.pages.size(), 1u);
    const zvstream::RegistrationPage &page = result.pages[0];
    EXPECT_EQ(page.width, 200);
    EXPECT_EQ(page.height, 90);
    EXPECT_EQ(page.depth, 2);
    EXPECT_EQ(page.exln, 48u);
    EXPECT_EQ(page.ajln, 24u);
    EXPECT_EQ(page.sfwd, 64u);
    EXPECT_EQ(page.maskStart, 8u);     // 32 pixels of 2 bits before the mask area
    EXPECT_EQ(page.maskBytes, 256u);   // 64 / 4 groups x 128 blocks / 8
    EXPECT_EQ(page.extraBytes, 276u);  // image after the mask area and parity, on 32 bits
    EXPECT_EQ(page.imageBytes, 50u);
    for (int c = 0; c < 4; ++c) {
        // The page's lines and the extension, every block moved by the line offset alone.
        EXPECT_EQ(page.CombinedLines(c), 90u + 48u);
        EXPECT_EQ(page.ShiftAt(c, 0), 24);
        EXPECT_EQ(page.plane[c].size(), 50u * 90u);
        for (size_t line = 0; line < 24; ++line) {
            const uint8_t *image = page.CombinedLine(c, line) + page.extraBytes;
            EXPECT_TRUE(std::all_of(image, image + page.imageBytes, [](uint8_t b) {
                return b == 0;
            })) << "rows above the line offset hold no image";
        }
    }
}

TEST(RegistrationReader, SpoiledParametersAndRunsAreRefusedWithTheirReason) {
    const Bytes sample = SamplePage();
    // Seven big-endian words of page parameters, then the first colour's runs.
    const size_t params = Find(sample, {0x88, 0x07}) + 2;
    const size_t runs =
        Find(Bytes(sample.begin() + params, sample.end()), {0x9C, 0x04}) + params + 2;
    struct Case {
        const char *name;
        size_t at;
        uint8_t value;
        const char *error;
    } cases[] = {
        {"block width 0", params + 3 * 4 + 3, 0, "page parameters out of range"},
        {"image offset inside the mask area", params + 4 * 4 + 2, 0,
         "mask area runs into the image"},
        {"a run of no blocks", runs, 0, "run of no blocks"},
        {"a run moving its blocks up", runs + 1, 0x80, "run moves its blocks up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes spoiled = sample;
        ASSERT_LT(c.at, spoiled.size());
        spoiled[c.at] = c.value;
        const zvstream::RegistrationResult result = Decode(spoiled);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_TRUE(result.pages.empty());
    }
}

}  // namespace
