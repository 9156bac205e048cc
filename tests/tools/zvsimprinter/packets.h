// Packets built by hand from the wire layout, as a host writes them, for the simulated printer's
// tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zvsimtest {

using Bytes = std::vector<uint8_t>;

// A packet with the header the protocol client writes; `length` overrides the body length field.
inline Bytes packet(uint16_t op, const Bytes &body, uint8_t flags = 0x04, uint16_t request = 1,
                    int length = -1, uint16_t status = 0) {
    const uint16_t n =
        length < 0 ? static_cast<uint16_t>(body.size()) : static_cast<uint16_t>(length);
    Bytes p = {0xCD,
               0xCA,
               0x10,
               flags,
               static_cast<uint8_t>(op >> 8),
               static_cast<uint8_t>(op),
               static_cast<uint8_t>(request >> 8),
               static_cast<uint8_t>(request),
               static_cast<uint8_t>(n >> 8),
               static_cast<uint8_t>(n),
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               static_cast<uint8_t>(status >> 8),
               static_cast<uint8_t>(status)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// Big-endian fields joined into a body: each pair is {value, width in bytes}.
inline Bytes be(std::initializer_list<std::pair<uint32_t, int>> fields) {
    Bytes out;
    for (const auto &[value, width] : fields) {
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Page data of one page of 16 x 2 pixels, one bit each, sent as one raw band of the four bytes
// `lines` (two per line): a job, its medium and its paper source around the page.
inline Bytes raw_page_data(const Bytes &lines = {0xF0, 0x0F, 0x00, 0xFF}) {
    return Bytes{0x01, 0xC1, 0x85, 0x00, 0x01, 0x00, 0x01, 0xC2, 0x00, 0xD8,
                 0x84, 0x02, 0x58, 0xDD, 0x80, 0xC8, 0xF0, 0x84, 0x08, 0x00} +  // BeginJob
           Bytes{0x02, 0xC3, 0x00, 0xC5, 0x00, 0xC6, 0x00} +                    // BeginMedia
           Bytes{0x51, 0xF2, 0x00} +                                            // SetPaperSource
           Bytes{0x03, 0xE7, 0x85, 0x00, 0x10, 0x00, 0x02, 0xDE, 0x80,
                 0x00, 0xC8, 0x00, 0xCA, 0xA1, 0x00, 0x00, 0xCB, 0x00} +  // BeginPage
           Bytes{0x61, 0xE6, 0x80, 0x01, 0xE5, 0x00} +                    // Prepare
           Bytes{0x62, 0xE3, 0x85, 0x00, 0x10, 0x00, 0x02, 0xE8, 0xA5, 0x00, 0x00,
                 0x00, 0x00, 0xE1, 0x00, 0xD7, 0x84, 0x00, 0x04, 0x9D, 0x00, 0x04} +
           lines + Bytes{0x13, 0x12, 0x11};
}

// A whole job as the job packet module frames it, request number 1 and no department: the job,
// binder and document headers, the page data in data packets of at most `piece` bytes (more
// follows on all but the last), the document and binder ends and the job footer counting one
// impression and the bytes of the full (65534-byte) data packets. `start_flags` are the JobStart2 caller's flags.
inline Bytes framed_job(const Bytes &page_data, std::size_t piece = 65534,
                        uint8_t start_flags = 0) {
    const auto job_packet = [](uint16_t op, const Bytes &body, uint8_t flags = 0) {
        return packet(op, body, flags, 1);
    };
    Bytes job = job_packet(107, be({{1, 2}, {240, 2}, {1, 2}, {1, 1}}), start_flags) +
                job_packet(18, be({{2007, 2}, {1, 2}})) + job_packet(20, be({{0, 4}})) +
                job_packet(21, be({{2007, 2}, {1, 2}})) + job_packet(23, be({{0, 4}})) +
                job_packet(24, be({{2007, 2}, {1, 2}}));
    std::size_t at = 0;
    uint32_t full = 0;  // the bytes of full data packets, which the footer's Size counts
    do {
        const std::size_t n = std::min(piece, page_data.size() - at);
        const bool more = at + n < page_data.size();
        job = job + job_packet(26,
                               Bytes{1} + Bytes(page_data.begin() + at, page_data.begin() + at + n),
                               more ? 0x02 : 0);
        at += n;
        if (n == 65534) full += 65534;
    } while (at < page_data.size());
    return job + job_packet(25, {}) + job_packet(22, {}) + job_packet(18, be({{275, 2}, {1, 4}})) +
           job_packet(18, be({{2006, 2}, {full, 4}})) + job_packet(19, {0});
}

}  // namespace zvsimtest
