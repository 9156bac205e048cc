// Helpers of the end-to-end road tests of the host filter: whether the test runs inside
// zv-sandbox, the page-data stream that the data packets of a job stream carry, read by the
// independent job-stream reader, and PPD files with some keywords changed.
#ifndef ZV_TESTS_PLATFORM_HOSTFILTER_ROAD_SUPPORT_H
#define ZV_TESTS_PLATFORM_HOSTFILTER_ROAD_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/pagedata/hex_text.h"
#include "tests/support/test_util.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace zv::test {

inline bool InSandbox() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}

// The bytes of every "Send" packet of a job stream, in order; a reader error lands in `error`.
inline std::vector<uint8_t> PageData(const std::string &jobBytes, std::string &error) {
    const std::vector<uint8_t> bytes(jobBytes.begin(), jobBytes.end());
    const zvjobdump::Stream stream = zvjobdump::read_job_stream(bytes);
    error = stream.error;
    std::vector<uint8_t> data;
    for (const zvjobdump::Packet &packet : stream.packets) {
        if (zvjobdump::operation_name(packet.operation) == "Send")
            data.insert(data.end(), packet.data.begin(), packet.data.end());
    }
    return data;
}

// The text of a PPD file with some keyword lines replaced: each pair maps the start of a line
// ("*Keyword:") to the text that stands in its place (lines with their line feeds).
inline std::string RewrittenPpd(const std::string &path,
                                const std::vector<std::pair<std::string, std::string>> &lines) {
    std::string text;
    for (const std::string &line : splitLines(readFile(path))) {
        const auto replaced = std::find_if(lines.begin(), lines.end(), [&](const auto &entry) {
            return line.starts_with(entry.first);
        });
        text += replaced != lines.end() ? replaced->second : line + "\n";
    }
    return text;
}

// The simulated printer's state lines for calibration objects of every halftone kind (attribute
// 11610, 1 to 5): resident tables (download type 0, character 2) at 600 x 600 for medium 3 and
// density 2, input depth 8 (attribute 11618) and output depth 8 (attribute 11611), each with
// `table` as its resource data.
inline std::string CalibrationObjectsState(const std::vector<uint8_t> &table) {
    std::string state = "attr 2013 129 u8:1 u8:2\n";
    for (int kind = 1; kind <= 5; ++kind) {
        const std::string object = std::to_string(6000 + kind);
        state += "object " + object + " class 1013\n";
        state += "attr " + object + " 178 u8:2\n";
        state += "attr " + object + " 11609 u32:2048\n";
        state += "attr " + object + " 11610 u8:" + std::to_string(kind) + "\n";
        state += "attr " + object + " 11611 u8:8\n";
        state += "attr " + object + " 11616 u8:8 u16:600 u16:600\n";
        state += "attr " + object + " 11617 u8:2\n";
        state += "attr " + object + " 11612 u8:3\n";
        state += "attr " + object + " 11618 u8:8\n";
        state += "attr " + object + " 11619 u8:8\n";
        state += "resource " + object + " hex:" + zHex(table) + "\n";
    }
    return state;
}

}  // namespace zv::test

#endif
