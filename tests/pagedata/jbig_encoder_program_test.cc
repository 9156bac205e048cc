// Runs the JBIG encoder program from its installed path (inside the test sandbox, where the
// build's stage tree lies over /usr/bin) and checks a rendered page with libjbig's decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pagedata/jbig_process.h"
#include "tests/support/gs_render.h"
#include "tools/oracles/jbig_decode.h"

namespace zv::pagedata {
namespace {

TEST(JbigEncoderProgram, StartsFromItsInstalledPathAndEncodesARenderedPage) {
    auto proc = createJBIGProcess();
    ASSERT_NE(proc, nullptr);
    char dir[] = "/tmp/zv-jbig.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ps = testing::writeTextPagePostScript(dir);
    const auto page = testing::renderFirstPage(ps, 600);
    std::remove(ps.c_str());
    // rmdir removes only an empty directory, so the PostScript file has to go first; both go
    // before the skip below, which would otherwise leave them behind.
    rmdir(dir);
    if (!page) GTEST_SKIP() << "Ghostscript could not render the text page";

    const std::uint32_t bandHeight = 256;
    std::vector<std::uint8_t> stream;
    // Twice the raw size of a full band leaves room for data that JBIG coding makes larger. Every
    // band reuses this buffer.
    std::vector<std::uint8_t> reply(page->lineBytes * bandHeight * 2);
    bool first = true;
    for (std::size_t y = 0; y < page->height; y += bandHeight) {
        // The last band holds only the lines that remain: a page of 600 lines goes out as 256, 256
        // and 88.
        const std::size_t n = std::min<std::size_t>(bandHeight, page->height - y);
        const auto payload = jbigEncodePageBand(
            *proc, std::span(page->bits).subspan(y * page->lineBytes, n * page->lineBytes),
            static_cast<std::uint32_t>(page->lineBytes * 8), static_cast<std::uint32_t>(n),
            bandHeight, page->height, first, reply);
        ASSERT_TRUE(payload.has_value()) << "band at line " << y;
        // The payload is a view into reply, so its bytes are copied out before the next band
        // overwrites them.
        stream.insert(stream.end(), payload->begin(), payload->end());
    }
    const auto image = testing::jbigDecode(stream);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->height, page->height);
    EXPECT_TRUE(image->bits == page->bits);
    // Ending the process also clears the caller's pointer, which the next line checks.
    termJBIGProcess(proc);
    EXPECT_EQ(proc, nullptr);
}

}  // namespace
}  // namespace zv::pagedata
