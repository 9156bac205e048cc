// Talking to the stand-in front end of tests/devinfo/fakes: reply documents written with the
// installed wrapper library, and the request IDs read back from its call log.
#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "comm/common/bidi_handle.h"

namespace zvinfo {

// A document of number and binary items, as the printer side would write it.
inline std::string WriteDocument(BidiHandle bidi, const std::map<std::string, long> &numbers,
                                 const std::map<std::string, std::string> &binaries = {}) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    for (const auto &[key, value] : numbers)
        Bidi_zvxmlwrapSet_Long(bidi, writer, key.c_str(), value);
    for (const auto &[key, bytes] : binaries) {
        Bidi_zvxmlwrapSet_Binary(bidi, writer, key.c_str(), bytes.data(),
                                 static_cast<int>(bytes.size()));
    }
    char *text = nullptr;
    int length = 0;
    Bidi_zvxmlwrapSet_Destroy(bidi, writer, &text, &length, 0);
    std::string document(text != nullptr ? text : "",
                         text != nullptr ? static_cast<size_t>(length) : 0);
    std::free(text);
    return document;
}

// A calibration table of 2048 bytes (four curves of 2^8 16-bit values) whose bytes follow `seed`.
inline std::string CalibTable(int seed) {
    std::string bytes(4 * 256 * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 5 + seed) & 0xFF);
    return bytes;
}

// The number items of a calibration entry of handle 11: 600 x 600 dpi, plain paper, linear
// density, input depth 8 and, in the low 16 bits of its type, output depth 8.
inline std::map<std::string, long> EntryNumbers() {
    return {{"handle", 11},
            {"size", 2048},
            {"year", 2026},
            {"month", 12},
            {"day", 17},
            {"hour", 9},
            {"minute", 30},
            {"second", 1},
            {"character", 4},
            {"type", 0x10008},
            {"resolution_type", 1},
            {"resolution_x", 600},
            {"resolution_y", 600},
            {"density_characteristic", 2},
            {"target_medium_type", 3},
            {"input_data_depth", 8},
            {"halftone_output_data_depth", 8}};
}

// The administrative request IDs of a call log, in order, each followed by a space.
inline std::string SentRequestIds(const std::string &log) {
    std::string ids;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ctrl 0x", 0) == 0) ids += line.substr(7, line.find(' ', 7) - 7) + " ";
    }
    return ids;
}

}  // namespace zvinfo
