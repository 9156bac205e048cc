// The simulated printer as the oracle of the job stream and its page data: a valid job is taken,
// and a copy with one field changed against the layouts is refused, naming the rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/engine.h"

namespace {

using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::framed_job;
using zvsimtest::packet;
using zvsimtest::raw_page_data;
using zvsimtest::operator+;

// A job stream cut into its packets, so that one can be changed.
std::vector<Bytes> packets_of(const Bytes &stream) {
    // Cutting relies on the size each header announces, so the stream has to consist of whole
    // packets, as framed_job() builds them. Tests cut a valid stream first and make their changes
    // to the pieces.
    std::vector<Bytes> out;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t size = zvjobdump::announced_packet_size(std::span(stream).subspan(at));
        out.emplace_back(stream.begin() + at, stream.begin() + at + size);
        at += size;
    }
    return out;
}

// Puts the packets back together without touching any header, so a length, flag or order that a
// test changed reaches the printer exactly as changed.
Bytes joined(const std::vector<Bytes> &packets) {
    Bytes out;
    for (const Bytes &p : packets) out = out + p;
    return out;
}

// The operation number sits big-endian in header bytes 4 and 5, where packet() writes it: 107 is
// stored as 0x00 0x6B.
uint16_t operation_of(const Bytes &p) {
    return static_cast<uint16_t>(p[4] << 8 | p[5]);
}

// The index of the nth packet (from 0) of an operation.
std::size_t find_packet(const std::vector<Bytes> &packets, uint16_t operation, int nth = 0) {
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // The short circuit lets nth count down only on packets of the wanted operation. For
        // operation 18 and nth 2 in a framed job, the job header's packet takes nth to 1,
        // Impression takes it to 0, and the Size packet is returned.
        if (operation_of(packets[i]) == operation && nth-- == 0) return i;
    }
    // A non-fatal failure is used because a fatal assertion cannot return from a function that
    // yields a value. Index 0 then keeps the caller's access inside a non-empty list while the
    // test is already marked as failed.
    ADD_FAILURE() << "no packet of operation " << operation;
    return 0;
}

void set_body_length(Bytes &p) {
    const std::size_t n = p.size() - 20;
    p[8] = static_cast<uint8_t>(n >> 8);
    p[9] = static_cast<uint8_t>(n);
}

// Feeds a job stream to a printer's print-data channel; the refusals it made.
std::vector<zvsim::Refusal> feed(const Bytes &stream, std::size_t *jobs = nullptr) {
    std::string error;
    // Each call builds its own engine, so the refusals and the job count come from this one stream
    // and cases cannot influence each other.
    zvsim::Engine engine(std::move(*zvsim::parse_state("", error)));
    zvsim::Channel channel(engine, zvsim::kPrintChannel);
    channel.write(stream);
    // The count is read after the whole stream was written, and it overwrites whatever an earlier
    // call left in the caller's variable.
    if (jobs != nullptr) *jobs = engine.jobs().size();
    return engine.refusals();
}

// Page data of two pages: a raw band of 16 x 2 pixels, then a PackBits band of 32 x 2 pixels.
Bytes two_pages() {
    // raw_page_data() is 83 bytes long. Dropping its last two leaves 81 bytes that end with the
    // first page's EndPage, which is why kSecondBeginPage is 81.
    const Bytes one = raw_page_data();
    // Everything up to EndPage of the first page, without EndMedia and EndJob.
    Bytes data(one.begin(), one.end() - 2);
    // The second page repeats the first one's command layout with width 0x20 in both BeginPage and
    // the band, and compression 1. In PackBits 0xFD is -3, a run of 1 + 3 = 4 bytes, and 0x03
    // announces 4 literals, which gives 8 bytes or two lines of 32 pixels. The announced size 8
    // counts the coded bytes, including the closing 0x80.
    return data + Bytes{0x03, 0xE7, 0x85, 0x00, 0x20, 0x00, 0x02, 0xDE, 0x80,
                        0x00, 0xC8, 0x00, 0xCA, 0xA1, 0x00, 0x00, 0xCB, 0x00} +
           Bytes{0x61, 0xE6, 0x80, 0x01, 0xE5, 0x00} +
           // Two lines of four bytes: a run of four 0xAA, then four literal bytes, one segment.
           Bytes{0x62, 0xE3, 0x85, 0x00, 0x20, 0x00, 0x02, 0xE8, 0xA5, 0x00, 0x00,
                 0x00, 0x00, 0xE1, 0x01, 0xD7, 0x84, 0x00, 0x08, 0x9D, 0x00, 0x08} +
           Bytes{0xFD, 0xAA, 0x03, 0x01, 0x02, 0x03, 0x04, 0x80} + Bytes{0x13, 0x12, 0x11};
}

// Offsets in two_pages(): where the second page's commands start.
constexpr std::size_t kFirstBeginPage = 30;
// BeginPage takes 18 bytes and the halftone preparation 6, so the first band command starts at 30
// + 24 = 54. This is the offset that expected reasons quote. Any change to the length of
// raw_page_data()'s commands has to be carried into these constants.
constexpr std::size_t kFirstBand = kFirstBeginPage + 18 + 6;
// From this offset, +6 is the low byte of the page's line count, +9 the rotation, +13 the form
// byte of the registration offsets with the offsets after it, and +21 the image depth inside the
// preparation command.
constexpr std::size_t kSecondBeginPage = 81;
// 81 + 24 = 105. Within a band command +4 is the low byte of the width, +10 of x, +12 of y, +14 is
// the compression, +16 the form byte of the size and +18 its low byte.
constexpr std::size_t kSecondBand = kSecondBeginPage + 18 + 6;
// The band command is 22 bytes, so the coded data starts at 127. Writing 0x07 at +2 asks for 8
// literals where 5 bytes remain, and 0xFE at +0 shortens the run to 3, giving 3 + 4 = 7 bytes that
// two lines cannot share.
constexpr std::size_t kSecondBandData = kSecondBand + 22;

// Page data of one page whose band is in the band codec, as the driver wrote it (the fuzz seed):
// a frame of 8 parameter bytes, the more-flag, the codec length plus 4, 164 codec bytes, the end
// mark and 0x80.
Bytes band_codec_page() {
    // A file that cannot be opened yields an empty vector here. The size assertion in the page
    // data test stops that case before any offset into the page is used.
    std::ifstream in(ZV_SOURCE_DIR "/tests/fuzz/tools/corpus/band_codec_page", std::ios::binary);
    // Stream buffer iterators read unformatted, so bytes that happen to be whitespace are kept.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The page has its band command at 54 like two_pages(), so the frame follows at 54 + 22 = 76. The
// more-flag comes after the 8 parameter bytes, at +8.
constexpr std::size_t kCodecFrame = 76;
// The 13 bytes skipped are 8 parameter bytes, 1 more-flag and 4 bytes of length.
constexpr std::size_t kCodecBytes = kCodecFrame + 13;
// 89 + 164 = 253. The mark fills four bytes, the closing 0x80 is at 257, and three further bytes
// complete the 261 that the test asserts.
constexpr std::size_t kCodecEndMark = kCodecBytes + 164;

TEST(JobRules, AValidJobIsTakenWithItsPages) {
    // The page data is 138 bytes, so these sizes give one data packet, four, and 138 packets of a
    // single byte. Commands split at any point must still be read as one page data stream.
    for (std::size_t piece : {std::size_t{65534}, std::size_t{40}, std::size_t{1}}) {
        SCOPED_TRACE(piece);
        std::size_t jobs = 0;
        const auto refusals = feed(framed_job(two_pages(), piece), &jobs);
        // GoogleTest evaluates the streamed message only when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(refusals.empty()) << refusals.front().reason;
        EXPECT_EQ(jobs, 1u);
    }
    // The job packet module's own JobStart, ExecuteMethod and footer colour, and the protocol
    // client's binder and document words.
    std::vector<Bytes> p = packets_of(framed_job(two_pages(), 40));
    // Operation 17 takes the place of the 107 that framed_job() writes. Its body is a word, the
    // execution mode byte and two more words, and the third field may be non-zero while the first
    // and last are held to 0 by the refusal cases.
    p[0] = packet(17, be({{0, 4}, {1, 1}, {0x80000007u, 4}, {0, 4}}), 0, 1);
    // Inserting before the first data packet places the setting at the end of the document's
    // header, where ExecuteMethod is allowed. Both texts carry a one-byte length: 19 for the name
    // and 4 for MONO.
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 26)),
             packet(29,
                    be({{0, 4}, {143, 2}, {255, 2}}) + Bytes{19} +
                        zvsimtest::text("D-SELECT-COLOR-MODE") + Bytes{4} + zvsimtest::text("MONO"),
                    0, 1));
    // The position before the last packet is after Size and ahead of the job's end, so the colour
    // belongs to the footer.
    p.insert(p.end() - 1, packet(18, be({{2414, 2}, {3, 1}}), 0, 1));
    auto refusals = feed(joined(p));
    EXPECT_TRUE(refusals.empty()) << refusals.front().reason;
    // The protocol client's builders: their own start words, a method before the binder, no
    // footer, and data in another language.
    p = packets_of(framed_job(zvsimtest::text("%!PS data of another language"), 10));
    // The method goes directly after the start packet, ahead of the binder. It is accepted
    // together with the start words set below, while the refusal table shows an environment
    // setting at this place refused in a job with the module's words.
    p.insert(p.begin() + 1, packet(29, be({{0x700303, 4}, {144, 2}, {0, 4}}), 0, 1));
    p[0][13] = 0x07;  // a department in the start packet only
    // The binder and document words have to change together: the refusal table changes only this
    // one and gets the document's word refused.
    p[find_packet(p, 20)] = packet(20, be({{0x012D0000u, 4}}), 0, 1);
    p[find_packet(p, 23)] = packet(23, be({{0x01910000u, 4}}), 0, 1);
    // Removes Impression and Size and keeps the job's end. Both must go, since a job that lost
    // only its Size is refused.
    p.erase(p.end() - 3, p.end() - 1);
    refusals = feed(joined(p));
    EXPECT_TRUE(refusals.empty()) << refusals.front().reason;
}

TEST(JobRules, EachChangedJobStreamFieldIsRefusedWithItsRule) {
    // At 40 bytes a packet the 138 bytes become four data packets, so index 3 is the last and
    // index 1 a middle one. None is a full 65534-byte packet, so the footer's Size is 0 and adding
    // one to its last byte makes it 1.
    const std::vector<Bytes> valid = packets_of(framed_job(two_pages(), 40));
    const struct {
        const char *what;
        std::function<void(std::vector<Bytes> &)> change;
        // The complete expected reason, compared for equality, so rewording a message in the
        // printer requires the same change here.
        std::string rule;
    } cases[] = {
        {"more-follows on the last data packet",
         [](auto &p) { p[find_packet(p, 26, 3)][3] = 0x02; },
         "more-follows set on the last data packet of the document"},
        {"more-follows clear on a middle data packet",
         [](auto &p) { p[find_packet(p, 26, 1)][3] = 0x00; },
         "more-follows clear on a data packet that was not the last"},
        {"a data packet with other flags", [](auto &p) { p[find_packet(p, 26, 0)][3] = 0x06; },
         "data packet flags are neither 0 nor more-follows"},
        {"flags on a packet that is not data", [](auto &p) { p[find_packet(p, 21)][3] = 0x02; },
         "flags set on a packet that is not data"},
        {"the job footer's Size one more", [](auto &p) { ++p[find_packet(p, 18, 2)].back(); },
         "Size 1 is not the 0 bytes of the job's full data packets"},
        {"the job footer without its Size",
         [](auto &p) { p.erase(p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 18, 2))); },
         "job ends without its footer's Size"},
        {"Size before Impression",
         [](auto &p) { std::swap(p[find_packet(p, 18, 1)], p[find_packet(p, 18, 2)]); },
         "Size out of the footer's order"},
        {"JobStart's first reserved word",
         [](auto &p) {
             // The body keeps JobStart's valid widths of 4, 1, 4 and 4 bytes, so the value of the
             // first word is the only thing wrong.
             p[0] = packet(17, be({{1, 4}, {1, 1}, {0, 4}, {0, 4}}), 0, 1);
         },
         "first reserved word of JobStart is not 0"},
        {"JobStart's last reserved word",
         [](auto &p) {
             p[0] = packet(17, be({{0, 4}, {1, 1}, {0, 4}, {0x100, 4}}), 0, 1);
         },
         "last reserved word of JobStart is not 0"},
        {"JobStart's execution mode 2",
         [](auto &p) {
             p[0] = packet(17, be({{0, 4}, {2, 1}, {0, 4}, {0, 4}}), 0, 1);
         },
         "JobStart execution mode is not 0, 1 or 3"},
        {"BinderStart's reserved word", [](auto &p) { p[find_packet(p, 20)].back() = 1; },
         "reserved word of BinderStart is not 0"},
        {"DocumentStart's reserved word", [](auto &p) { p[find_packet(p, 23)][20] = 0x80; },
         "reserved word of DocumentStart is not 0"},
        {"another request number in one packet", [](auto &p) { p[find_packet(p, 24)][7] = 2; },
         "request number changes within a job"},
        {"a request number above 1",
         [](auto &p) {
             // Every packet gets the same number, so the rule against a changing number cannot
             // fire first. The case above changes a single packet to reach that other rule.
             for (Bytes &one : p) one[7] = 2;
         },
         "request number of a job is neither 0 nor 1"},
        {"a status word", [](auto &p) { p[find_packet(p, 22)][19] = 1; },
         "status word of a job-stream packet is not 0"},
        {"the department word changed in SetBinder",
         [](auto &p) { p[find_packet(p, 21)][10] = 0xFF; }, "department word changes within a job"},
        {"a department word only in the start", [](auto &p) { p[0][13] = 0x07; },
         "department word changes within a job"},
        {"the PIN word changed in DocumentEnd", [](auto &p) { p[find_packet(p, 25)][17] = 1; },
         "PIN word changes within a job"},
        {"an unknown SetJob attribute",
         [](auto &p) {
             p[find_packet(p, 18)] = packet(18, be({{9999, 2}, {1, 2}}), 0, 1);
         },
         "unknown job attribute 9999"},
        {"an unknown JobStart2 attribute",
         [](auto &p) {
             // Only the attribute number differs from the valid body, which carries 240 with a
             // one-byte value.
             p[0] = packet(107, be({{1, 2}, {241, 2}, {1, 2}, {1, 1}}), 0, 1);
         },
         "unknown job attribute 241"},
        {"a copy count of three bytes",
         [](auto &p) {
             // A valid copy count is two bytes wide. The third byte breaks the layout although the
             // number is still 1.
             p[find_packet(p, 18)] = packet(18, be({{2007, 2}, {1, 3}}), 0, 1);
         },
         "value of job attribute 2007 does not fit its layout"},
        {"a name whose length runs past its value",
         [](auto &p) {
             // The name announces 5 bytes and only the 3 of "abc" follow.
             p[find_packet(p, 18)] =
                 packet(18, be({{4, 2}, {3, 2}, {5, 1}}) + zvsimtest::text("abc"), 0, 1);
         },
         "value of job attribute 4 does not fit its layout"},
        {"a JobStart2 element of the wrong width",
         [](auto &p) {
             // The announced width of 2 agrees with the two bytes that follow, so the element is
             // consistent in itself and is refused because 240 takes one byte.
             p[0] = packet(107, be({{1, 2}, {240, 2}, {2, 2}, {1, 2}}), 0, 1);
         },
         "value of job attribute 240 does not fit its layout"},
        {"a footer attribute in the job header",
         [](auto &p) {
             // The value 0 is the correct Size for this job. It is refused for its place, since
             // the first operation 18 packet belongs to the job's header.
             p[find_packet(p, 18)] = packet(18, be({{2006, 2}, {0, 4}}), 0, 1);
         },
         "footer attribute 2006 in the job's header"},
        {"a colour value that is neither",
         [](auto &p) {
             // Value 3 in the same place is accepted by the valid job test, so 4 shows the limit
             // of the value and not of the position.
             p.insert(p.end() - 1, packet(18, be({{2414, 2}, {4, 1}}), 0, 1));
         },
         "value of job attribute 2414 does not fit its layout"},
        {"an unknown binder attribute",
         [](auto &p) {
             p[find_packet(p, 21)] = packet(21, be({{2999, 2}, {1, 2}}), 0, 1);
         },
         "unknown binder attribute 2999"},
        {"a binder Type other than 2",
         [](auto &p) {
             p[find_packet(p, 21)] = packet(21, be({{2227, 2}, {3, 1}}), 0, 1);
         },
         "value of binder attribute 2227 does not fit its layout"},
        {"a document Format without its closing zero",
         [](auto &p) {
             // The last text holds only 'Q', with no zero byte counted in its length.
             p[find_packet(p, 24)] = packet(24, be({{46, 2}, {1, 1}, {1, 1}, {'Q', 1}}), 0, 1);
         },
         "value of document attribute 46 does not fit its layout"},
        {"an environment setting under number 7",
         [](auto &p) {
             // The packet stands at the end of the document's header, a permitted place, and both
             // texts are well formed, which leaves the environment number as the one fault.
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 26)),
                      packet(29, be({{0, 4}, {143, 2}, {7, 2}, {1, 1}, {'A', 1}, {1, 1}, {'B', 1}}),
                             0, 1));
         },
         "environment number is neither 255 nor 131"},
        {"toner saving that is neither on nor off",
         [](auto &p) {
             // The length 2 matches "NO", so the packet parses completely and fails on the word
             // itself.
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 26)),
                      packet(29,
                             be({{0, 4}, {8192, 2}, {0, 1}, {12, 1}}) +
                                 zvsimtest::text("TONER-SAVING") + Bytes{2} + zvsimtest::text("NO"),
                             0, 1));
         },
         "toner saving is not an empty text, TONER-SAVING and ON or OFF"},
        {"an environment setting after the data began",
         [](auto &p) {
             // Operation 25 ends the document, so the setting lands after the last data packet.
             p.insert(
                 p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 25)),
                 packet(29, be({{0, 4}, {143, 2}, {255, 2}, {1, 1}, {'A', 1}, {1, 1}, {'B', 1}}), 0,
                        1));
         },
         "ExecuteMethod outside the document's header"},
        {"an environment setting before the binder",
         [](auto &p) {
             p.insert(
                 p.begin() + 1,
                 packet(29, be({{0, 4}, {143, 2}, {255, 2}, {1, 1}, {'A', 1}, {1, 1}, {'B', 1}}), 0,
                        1));
         },
         "ExecuteMethod before the document's header"},
        {"a builders' binder with the module's document word",
         [](auto &p) {
             // The binder carries the builders' word while the document word stays 0. The reason
             // names DocumentStart, so the binder's word is itself accepted and decides which
             // document word must follow.
             p[find_packet(p, 20)] = packet(20, be({{0x012D0000u, 4}}), 0, 1);
         },
         "reserved word of DocumentStart is not 0"},
        {"a document without data",
         [](auto &p) {
             // Removes all four data packets and leaves the document's start and end in place.
             std::erase_if(p, [](const Bytes &one) { return operation_of(one) == 26; });
         },
         "document ends without its data"},
        {"a binder Impression other than the job's",
         [](auto &p) {
             // Placed before operation 22, the attribute belongs to the binder's footer and counts
             // 2 impressions against the 1 in the job's footer.
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(find_packet(p, 22)),
                      packet(21, be({{275, 2}, {2, 4}}), 0, 1));
         },
         "job and binder footers count other impressions"},
        {"SetBinder 275 in the binder's header",
         [](auto &p) {
             // The count of 1 agrees with the job's footer, so only its place in the binder's
             // header is wrong.
             p[find_packet(p, 21)] = packet(21, be({{275, 2}, {1, 4}}), 0, 1);
         },
         "binder attribute 275 in the binder's header"},
    };
    std::size_t jobs = 0;
    // The unchanged stream has to pass first. Otherwise a refusal below could come from the common
    // base and not from the changed field.
    ASSERT_TRUE(feed(joined(valid), &jobs).empty());
    ASSERT_EQ(jobs, 1u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh copy, so the changes do not add up.
        std::vector<Bytes> changed = valid;
        c.change(changed);
        const auto refusals = feed(joined(changed), &jobs);
        // Exactly one refusal is expected, so packets after the broken one must not add more. The
        // assertion also protects the access to refusals[0], and its failure ends the test with
        // the remaining cases not run.
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].reason, c.rule);
        EXPECT_EQ(jobs, 0u);
    }
}

TEST(JobRules, EachChangedPageDataFieldIsRefusedWithItsRule) {
    const Bytes valid = two_pages();
    const Bytes codec = band_codec_page();
    // The codec cases write at fixed offsets up to 257, so a seed of another size has to stop the
    // test before they run.
    ASSERT_EQ(codec.size(), 261u);
    const struct {
        const char *what;
        std::function<void(Bytes &)> change;
        // An empty rule marks a page that must be accepted. The unchanged codec page uses it to
        // show that its base is valid before fields of it are changed.
        std::string rule;
        // Points at a local of this test that outlives the table, and the loop copies from it
        // without changing it.
        const Bytes *base = nullptr;  // the two pages unless another is named
    } cases[] = {
        // Zero bits hold no T.6 code: a run of more than eleven is no code word.
        {"an MMR page of zero bits",
         [](Bytes &d) {
             // The compression byte changes from 0 to 4, so the printer reads the four raw bytes
             // at offsets 76 to 79 as MMR.
             d[kFirstBand + 14] = 0x04;
             std::fill(d.begin() + kFirstBand + 22, d.begin() + kFirstBand + 26, 0x00);
         },
         "page data: MMR page does not decode (band at offset 54)"},
        {"a raw band taken for JBIG", [](Bytes &d) { d[kFirstBand + 14] = 0x05; },
         "page data: JBIG data shorter than its header"},
        {"a raw band wider than its bytes", [](Bytes &d) { d[kFirstBand + 4] = 0x18; },
         "page data: raw band size differs from its geometry (band at offset 54)"},
        {"the band-codec page unchanged", [](Bytes &) {}, "", &codec},
        {"a band frame more-flag of 2", [](Bytes &d) { d[kCodecFrame + 8] = 2; },
         "page data: band frame more-flag is neither 0 nor 1 (band at offset 54)", &codec},
        {"a band frame end mark changed", [](Bytes &d) { ++d[kCodecEndMark]; },
         "page data: band frame end mark is wrong (band at offset 54)", &codec},
        {"a band frame without its closing 0x80", [](Bytes &d) { ++d[kCodecEndMark + 4]; },
         "page data: band frame does not end with 0x80 (band at offset 54)", &codec},
        {"a band-codec stream that does not decode", [](Bytes &d) { d[kCodecBytes] ^= 0xFF; },
         "page data: band codec stream decodes at no line length (band at offset 54)", &codec},
        {"a PackBits run past the band", [](Bytes &d) { d[kSecondBandData + 2] = 0x07; },
         "page data: PackBits data ends inside a run (band at offset 105)"},
        {"a PackBits band without its separator", [](Bytes &d) { d[kSecondBandData + 7] = 0x00; },
         "page data: PackBits data ends inside a run (band at offset 105)"},
        {"PackBits lines that do not split evenly", [](Bytes &d) { d[kSecondBandData] = 0xFE; },
         "page data: PackBits band does not split into equal lines (band at offset 105)"},
        {"a band size other than its data", [](Bytes &d) { d[kSecondBand + 18] = 0x07; },
         "page data: band data length differs from the announced size"},
        {"an unknown command", [](Bytes &d) { d[kSecondBeginPage] = 0x04; },
         "page data: unknown command byte"},
        {"an unknown attribute", [](Bytes &d) { d[kSecondBeginPage + 16] = 0xCC; },
         "page data: unknown attribute"},
        {"a band wider than its page", [](Bytes &d) { d[kSecondBand + 4] = 0x28; },
         "page data: band width 40 is wider than the page width 32"},
        {"a page taller than its lines", [](Bytes &d) { d[kSecondBeginPage + 6] = 0x03; },
         "page data: page 2 plane 0 has 2 lines of 3"},
        {"a band that is not at x 0", [](Bytes &d) { d[kSecondBand + 10] = 0x01; },
         "page data: TransferHalftoneImage: attribute 232 has value 1"},
        {"a band that does not follow the page's lines",
         [](Bytes &d) { d[kSecondBand + 12] = 0x01; },
         "page data: band y does not follow the lines already sent (band at offset 105)"},
        {"an image depth of 3", [](Bytes &d) { d[kSecondBeginPage + 21] = 0x03; },
         "page data: PrepareHalftoneImage: attribute 230 has value 3"},
        {"a rotation code of 4", [](Bytes &d) { d[kSecondBeginPage + 9] = 0x04; },
         "page data: BeginPage: attribute 222 has value 4"},
        {"offsets on a page without registration",
         [](Bytes &d) { d[kSecondBeginPage + 14] = 0x02; },
         "page data: offsets of a page without registration are not 0"},
        {"a band size in the 32-bit form",
         [](Bytes &d) {
             d[kSecondBand + 16] = 0x88;
             // With two more zero bytes the wider form still reads as 8, so the size is right and
             // only its form is refused.
             d.insert(d.begin() + kSecondBand + 17, {0x00, 0x00});
         },
         "page data: TransferHalftoneImage: band size in a form of the wrong width"},
        {"a band compression of 2", [](Bytes &d) { d[kSecondBand + 14] = 0x02; },
         "page data: TransferHalftoneImage: attribute 225 has value 2"},
        {"the custom size without its dimensions", [](Bytes &d) { d[22] = 0x7F; },
         "page data: BeginMedia: custom size and its dimensions disagree"},
        {"a duplex byte of 2", [](Bytes &d) { d[24] = 0x02; },
         "page data: BeginMedia: attribute 197 has value 2"},
        {"BeginJob's fixed 2048 changed", [](Bytes &d) { d[18] = 0x09; },
         "page data: BeginJob: attribute 240 has value 2304"},
        {"no paper source", [](Bytes &d) { d.erase(d.begin() + 27, d.begin() + kFirstBeginPage); },
         "page data: BeginPage where SetPaperSource belongs"},
        {"a page without its halftone preparation",
         [](Bytes &d) { d.erase(d.begin() + kSecondBeginPage + 18, d.begin() + kSecondBand); },
         "page data: TransferHalftoneImage where PrepareHalftoneImage belongs"},
        {"a band after its page ended",
         [](Bytes &d) {
             // The copy takes the band command with its 8 data bytes and leaves out the three end
             // commands. Inserting it two bytes before the end puts it between EndPage and
             // EndMedia.
             const Bytes band(d.begin() + kSecondBand, d.end() - 3);
             d.insert(d.end() - 2, band.begin(), band.end());
         },
         "page data: TransferHalftoneImage outside a page"},
        {"no EndJob", [](Bytes &d) { d.pop_back(); }, "page data: ends before EndJob"},
        {"a command after EndJob", [](Bytes &d) { d.push_back(0x12); },
         "page data: EndMedia after EndJob"},
        {"an end command with an attribute",
         [](Bytes &d) {
             // The insertion point is directly after EndMedia, so the attribute is read as
             // belonging to that command and not to EndJob.
             d.insert(d.end() - 1, {0xC6, 0x00});
         },
         "page data: EndMedia: an end command with attributes"},
        {"registration offsets without their parameters",
         [](Bytes &d) {
             d[kSecondBeginPage + 13] = 0xA5;
             // The form byte 0xA5 takes a pair of 16-bit values where 0xA1 took a pair of bytes,
             // so two zeros are added to keep the commands after it aligned. The offsets stay 0,
             // and the wider form without registration parameters is what gets refused.
             d.insert(d.begin() + kSecondBeginPage + 14, {0x00, 0x00});
         },
         "page data: registration offsets and parameters disagree"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = c.base != nullptr ? *c.base : valid;
        c.change(changed);
        std::size_t jobs = 0;
        // The job is framed after the change, so packet lengths and more-follows flags fit the new
        // size even when bytes were inserted or erased. Only a page data rule can then be broken.
        const auto refusals = feed(framed_job(changed, 50), &jobs);
        if (c.rule.empty()) {
            EXPECT_TRUE(refusals.empty()) << refusals.front().reason;
            EXPECT_EQ(jobs, 1u);
            // The checks below expect a refusal, so an accepted page must not reach them.
            continue;
        }
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].reason, c.rule);
        // A fault in the second page refuses the whole job, although its first page was valid.
        EXPECT_EQ(jobs, 0u);
    }
}

}  // namespace
