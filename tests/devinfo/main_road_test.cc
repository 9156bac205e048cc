// The whole road of a print job with real components only: a private cupsd with a queue on the
// sample PPD, `lp` of a real PDF, CUPS's own filters, the host filter, the front end, the page
// data generator, the packet module program, the information service, the communication front
// end and the standard-output job plug-in. The bytes that reach the queue's file device are read
// back as packets by the job-stream reader; their data packets reassemble into a page-data
// stream that the stream reader decodes and that must equal, pixel for pixel, the raster CUPS
// makes of the same PDF for the same PPD.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"
#include "tools/zvjob-dump/job_stream_reader.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

constexpr const char* kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char* kPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char* kHostFilter = "/usr/lib/cups/filter/zvrastertozv";

struct RasterPage {
  cups_page_header2_t header{};
  std::vector<uint8_t> lines;
};

// Reads every page of a CUPS raster file.
std::vector<RasterPage> zReadRaster(const std::string& path) {
  std::vector<RasterPage> pages;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  RasterPage page;
  while (raster != nullptr && cupsRasterReadHeader2(raster, &page.header)) {
    page.lines.resize(static_cast<size_t>(page.header.cupsBytesPerLine) * page.header.cupsHeight);
    if (cupsRasterReadPixels(raster, page.lines.data(), static_cast<unsigned>(page.lines.size())) !=
        page.lines.size()) {
      break;
    }
    pages.push_back(std::move(page));
    page = RasterPage{};
  }
  if (raster != nullptr) cupsRasterClose(raster);
  close(fd);
  return pages;
}

std::vector<uint8_t> zBytes(const std::string& path) {
  const std::string text = zv::test::readFile(path);
  return {text.begin(), text.end()};
}

TEST(MainRoad, PrintedPdfReachesTheDeviceAsPacketsWhosePageDataIsTheRasterCupsMade) {
  const char* flag = std::getenv("ZV_IN_SANDBOX");
  if (flag == nullptr || std::string(flag) != "1") {
    GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
  }
  zv::test::TempDir dir("zvroad");
  const std::string out = dir.path() + "/device.out";

  zv::test::CupsdOptions options;
  options.filters = {kHostFilter};
  zv::test::CupsdFixture cups(options);
  cups.addQueue("zvroad", kPpd, "file://" + out);
  const int job = cups.print("zvroad", kPdf);
  const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(240));
  ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n" << cups.errorLog();

  // The device received packets, and nothing else.
  const std::vector<uint8_t> received = zBytes(out);
  ASSERT_FALSE(received.empty()) << cups.errorLog();
  const zvjobdump::Stream stream = zvjobdump::read_job_stream(received);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  std::vector<std::string> order;
  std::vector<uint8_t> pageData;
  size_t sends = 0;
  for (const zvjobdump::Packet& packet : stream.packets) {
    const std::string name = zvjobdump::operation_name(packet.operation);
    if (name == "Send") {
      pageData.insert(pageData.end(), packet.data.begin(), packet.data.end());
      EXPECT_LE(packet.data.size(), 65534u);
      ++sends;
    }
    if (order.empty() || order.back() != name) order.push_back(name);
  }
  ASSERT_GT(sends, 0u);
  // Job, binder and document open in that order around the data and close in reverse.
  const auto position = [&](const std::string& name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  const auto jobStart = std::min(position("JobStart"), position("JobStart2"));
  EXPECT_LT(jobStart, position("BinderStart"));
  EXPECT_LT(position("BinderStart"), position("DocumentStart"));
  EXPECT_LT(position("DocumentStart"), position("Send"));
  EXPECT_LT(position("Send"), position("DocumentEnd"));
  EXPECT_LT(position("DocumentEnd"), position("BinderEnd"));
  EXPECT_LT(position("BinderEnd"), position("JobEnd"));
  EXPECT_EQ(order.back(), "JobEnd");

  // The page data decodes back to exactly the raster CUPS renders for this PPD.
  const std::string raster = dir.path() + "/cups.ras";
  const zv::test::RunResult filtered =
      zv::test::runProgram({"/bin/sh", "-c", std::string("cupsfilter -p ") + kPpd +
                                                 " -m application/vnd.cups-raster " + kPdf + " > " +
                                                 raster});
  ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
  const std::vector<RasterPage> pages = zReadRaster(raster);
  ASSERT_FALSE(pages.empty());

  const zvstream::ParseResult parsed = zvstream::Parse(pageData);
  ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
  zvstream::DecodeOptions decodeOptions;
  decodeOptions.pluvDecode = zvstream::PluvDecoder();
  const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed, decodeOptions);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  ASSERT_EQ(decoded.pages.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const RasterPage& page = pages[i];
    const zvstream::DecodedPage& got = decoded.pages[i];
    const size_t bpl = page.header.cupsBytesPerLine;
    ASSERT_EQ(got.lines[0], static_cast<int>(page.header.cupsHeight));
    ASSERT_GE(got.lineBytes, bpl);
    size_t ink = 0;
    for (unsigned y = 0; y < page.header.cupsHeight; ++y) {
      const uint8_t* want = page.lines.data() + y * bpl;
      ASSERT_EQ(std::memcmp(got.plane[0].data() + y * got.lineBytes, want, bpl), 0)
          << "page " << i << " line " << y;
      for (size_t x = 0; x < bpl; ++x) ink += want[x] != 0;
    }
    EXPECT_GT(ink, 1000u) << "the rendered page has content";
  }
}

}  // namespace
