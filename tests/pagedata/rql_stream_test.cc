// Byte-exact commands of the page-data stream, read back by the independent stream reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/rql_stream.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

// Turns pairs of hex digits in either case into bytes. Spaces are skipped wherever they stand and
// serve only to group the text; a single digit left at the end is dropped, and other characters
// are not checked for.
std::vector<uint8_t> Hex(const std::string &text) {
    std::vector<uint8_t> out;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        if (c == ' ') continue;
        // Setting bit 0x20 lowers a letter, so C and c both give 12. For "C1" the value goes from
        // 12 to 12 << 4 | 1, which is 0xC1.
        value = value << 4 | static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// Copies the bytes out, because the commands in the table below are temporaries that are gone once
// their entry is built.
std::vector<uint8_t> Bytes(const RqlCommand &cmd) {
    return {cmd.Bytes().begin(), cmd.Bytes().end()};
}

// Fields not passed in keep their defaults; the cases that need plane attributes or the signed
// size form set those on the result.
RqlTransferHeader Band(uint16_t width, uint16_t lines, int16_t y, uint16_t compression,
                       uint32_t size) {
    RqlTransferHeader h;
    h.width = width;
    h.lines = lines;
    h.y = y;
    h.compression = compression;
    h.size = size;
    return h;
}

// Each case is checked in two directions: built against hex for the writer, and hex against
// readBack for the reader.
struct GoldenCase {
    const char *what;
    std::vector<uint8_t> built;
    const char *hex;       // expected command bytes
    const char *readBack;  // the reader's line for the command
};

std::vector<GoldenCase> GoldenCases() {
    RqlMediaHeader custom;
    custom.paperCode = *RqlPageDataStream::PaperSizeCode(0);
    custom.custom = true;
    custom.customWidth = 2100;
    custom.customLength = 2970;
    // A media type of -1 leaves the C4 attribute out of the command, whereas 0 is a real value and
    // is written as C4 00, as the next header shows.
    custom.mediaType = -1;
    custom.duplex = 1;
    RqlMediaHeader letterPlain;
    letterPlain.paperCode = *RqlPageDataStream::PaperSizeCode(8);
    letterPlain.mediaType = 0;
    RqlMediaHeader a5Vertical;
    a5Vertical.paperCode = *RqlPageDataStream::PaperSizeCode(3);
    a5Vertical.mediaType = 40;
    a5Vertical.a5FedVertically = true;

    // The positional fields are width, height, rotation, orientation, the registration switch, the
    // two offsets and colour. Rotations 1 and 3 write the height before the width; 0 and 2 keep
    // the order.
    RqlPageHeader portrait{4960, 7016, 0, 0, false, 0, 0, 0};
    RqlPageHeader turned{4960, 7016, 1, 1, false, 0, 0, 1};
    RqlPageHeader upsideDown{4960, 7016, 2, 0, false, 0, 0, 0};
    // With the registration switch on, the offsets take the two-byte form CA A5, so 236 becomes 00
    // EC and -2 becomes FF FE. The other pages use the one-byte form CA A1.
    RqlPageHeader registered{4992, 7100, 3, 0, true, 236, -2, 1};

    RqlTransferHeader planes = Band(4960, 64, 128, RQL_COMP_PLUV, 1000);
    // This switch makes the writer add E5 (plane) and E4 (end of page); the bands that leave it
    // off carry neither.
    planes.planeAttributes = true;
    planes.plane = 2;
    planes.endOfPage = 1;
    RqlTransferHeader mmr = Band(4960, 256, 0, RQL_COMP_MMR, 70000);
    // Changes only the form byte of the D7 size from 88 to A8. The value is written the same way:
    // 70000 is 00 01 11 70 in both D7 and the data length.
    mmr.signedSize = true;

    // Each command starts with its code, followed by attributes whose multi-byte values stand high
    // byte first. For example, D8 84 02 58 is one 16-bit value, 0x0258 = 600, and E3 85 13 60 00
    // 40 is a pair, 4960 and 64. Sizes up to 65535 use 16-bit forms for both D7 and the data
    // length, and 65536 moves both to 32 bits.
    return {
        {"BeginJob at 600 dpi with versions 0x0102 and 4176",
         Bytes(RqlPageDataStream::BeginJob(0x0102, 4176, 600, false)),
         "01 C1 85 01 02 10 50 C2 00 D8 84 02 58 DD 80 C8 F0 84 08 00",
         "BeginJob versions=258,4176 C2=0 resolution=600 DD=200 F0=2048"},
        {"BeginJob of the grey-to-black path carries 400 lines per inch",
         Bytes(RqlPageDataStream::BeginJob(0x0102, 4176, 600, true)),
         "01 C1 85 01 02 10 50 C2 00 D8 84 02 58 DD 80 C8 F0 84 08 00 E9 84 01 90",
         "BeginJob versions=258,4176 C2=0 resolution=600 DD=200 F0=2048 vresolution=400"},
        {"EndJob", Bytes(RqlPageDataStream::EndJob()), "11", "EndJob"},
        {"custom paper carries its size and no media type",
         Bytes(RqlPageDataStream::BeginMedia(custom)), "02 C3 7F F1 85 08 34 0B 9A C5 01 C6 00",
         "BeginMedia paper=127 custom=2100,2970 duplex=1 C6=0"},
        {"media type 0 is written", Bytes(RqlPageDataStream::BeginMedia(letterPlain)),
         "02 C3 64 C4 00 C5 00 C6 00", "BeginMedia paper=100 media=0 duplex=0 C6=0"},
        {"A5 fed vertically adds C9 00", Bytes(RqlPageDataStream::BeginMedia(a5Vertical)),
         "02 C3 02 C4 28 C5 00 C9 00 C6 00", "BeginMedia paper=2 media=40 duplex=0 C9=0 C6=0"},
        {"EndMedia", Bytes(RqlPageDataStream::EndMedia()), "12", "EndMedia"},
        {"SetPaperSource", Bytes(RqlPageDataStream::SetPaperSource(11)), "51 F2 0B",
         "SetPaperSource slot=11"},
        {"BeginPage portrait", Bytes(RqlPageDataStream::BeginPage(portrait)),
         "03 E7 85 13 60 1B 68 DE 80 00 C8 00 CA A1 00 00 CB 00",
         "BeginPage size=4960,7016 rotation=0 orientation=0 offset=0,0 colour=0"},
        {"rotation 1 swaps width and height", Bytes(RqlPageDataStream::BeginPage(turned)),
         "03 E7 85 1B 68 13 60 DE 80 01 C8 01 CA A1 00 00 CB 01",
         "BeginPage size=7016,4960 rotation=1 orientation=1 offset=0,0 colour=1"},
        {"rotation 2 keeps width and height", Bytes(RqlPageDataStream::BeginPage(upsideDown)),
         "03 E7 85 13 60 1B 68 DE 80 02 C8 00 CA A1 00 00 CB 00",
         "BeginPage size=4960,7016 rotation=2 orientation=0 offset=0,0 colour=0"},
        {"registration offsets and rotation 3", Bytes(RqlPageDataStream::BeginPage(registered)),
         "03 E7 85 1B BC 13 80 DE 80 03 C8 00 CA A5 00 EC FF FE CB 01",
         "BeginPage size=7100,4992 rotation=3 orientation=0 offset=236,-2 colour=1"},
        {"EndPage", Bytes(RqlPageDataStream::EndPage()), "13", "EndPage"},
        {"BlankPage", Bytes(RqlPageDataStream::BlankPage()), "53 FE 00", "BlankPage FE=0"},
        {"PrepareHalftoneImage", Bytes(RqlPageDataStream::PrepareHalftoneImage(4, 10)),
         "61 E6 80 04 E5 0A", "PrepareHalftoneImage depth=4 space=10"},
        {"PackBits band of 1000 bytes at line 128",
         Bytes(RqlPageDataStream::TransferHalftoneImage(
             Band(4960, 64, 128, RQL_COMP_PACKBITS, 1000))),
         "62 E3 85 13 60 00 40 E8 A5 00 00 00 80 E1 01 D7 84 03 E8 9D 03 E8",
         "TransferHalftoneImage band=4960,64 pos=0,128 compression=1 size=1000 data=1000"},
        {"65535 bytes keep the 16-bit forms",
         Bytes(RqlPageDataStream::TransferHalftoneImage(Band(64, 1, 0, RQL_COMP_PACKBITS, 65535))),
         "62 E3 85 00 40 00 01 E8 A5 00 00 00 00 E1 01 D7 84 FF FF 9D FF FF",
         "TransferHalftoneImage band=64,1 pos=0,0 compression=1 size=65535 data=65535"},
        {"65536 bytes take the 32-bit forms",
         Bytes(RqlPageDataStream::TransferHalftoneImage(Band(64, 1, 0, RQL_COMP_PACKBITS, 65536))),
         "62 E3 85 00 40 00 01 E8 A5 00 00 00 00 E1 01 D7 88 00 01 00 00 9E 00 01 00 00",
         "TransferHalftoneImage band=64,1 pos=0,0 compression=1 size=65536 data=65536"},
        {"plane attributes stand between size and length",
         Bytes(RqlPageDataStream::TransferHalftoneImage(planes)),
         "62 E3 85 13 60 00 40 E8 A5 00 00 00 80 E1 03 D7 84 03 E8 E5 02 E4 01 9D 03 E8",
         "TransferHalftoneImage band=4960,64 pos=0,128 compression=3 size=1000 plane=2 eop=1 "
         "data=1000"},
        {"signed size form for MMR models", Bytes(RqlPageDataStream::TransferHalftoneImage(mmr)),
         "62 E3 85 13 60 01 00 E8 A5 00 00 00 00 E1 04 D7 A8 00 01 11 70 9E 00 01 11 70",
         "TransferHalftoneImage band=4960,256 pos=0,0 compression=4 size=70000 data=70000"},
    };
}

TEST(PageDataStream, EveryCommandIsWrittenByteForByteAndReadsBackToItsFields) {
    for (const GoldenCase &c : GoldenCases()) {
        SCOPED_TRACE(c.what);
        // The reader is fed these expected bytes and not the built ones, so a mistake in the
        // writer does not also show up as a reader failure.
        const std::vector<uint8_t> expected = Hex(c.hex);
        EXPECT_EQ(c.built, expected);

        // A band header is followed by its data; the reader needs both.
        std::vector<uint8_t> stream = expected;
        if (stream[0] == RQL_TRANSFER_HALFTONE) {
            ASSERT_FALSE(zvstream::Parse(stream).ok());  // the data is still missing
            const size_t n = stream.size();
            // The header ends with its data length: 9D and two bytes, or 9E and four. 9D 03 E8
            // gives 1000 and 9E 00 01 00 00 gives 65536. In the 9E cases here the byte at n - 3 is
            // 01, so the test tells the forms apart. The size_t casts keep the wide shifts out of
            // signed int.
            const size_t length = stream[n - 3] == 0x9D
                                      ? (size_t{stream[n - 2]} << 8 | stream[n - 1])
                                      : (size_t{stream[n - 4]} << 24 | size_t{stream[n - 3]} << 16 |
                                         size_t{stream[n - 2]} << 8 | stream[n - 1]);
            // Appends as many filler bytes as the header announces. Their content is not compared,
            // since the reader's line gives only their count.
            stream.resize(n + length, 0x55);
        }
        const zvstream::ParseResult parsed = zvstream::Parse(stream);
        ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
        ASSERT_EQ(parsed.commands.size(), 1u);
        EXPECT_EQ(zvstream::Describe(parsed.commands[0]), c.readBack);
        // The length of a command includes the data behind a band header, so one command must
        // account for the whole stream.
        EXPECT_EQ(parsed.commands[0].length, stream.size());
    }
}

TEST(PageDataStream, PaperIndicesMapToPrinterCodesAndUnknownIndicesAreRefused) {
    struct Case {
        int index;
        int code;
    };
    // Naming Case in the first element fixes the type of the list for the plain braces after it.
    // The sample includes both ends of the accepted range, 0 and 44.
    for (const Case c : {Case{0, 127},
                         {1, 1},
                         {2, 0},
                         {7, 10},
                         {8, 100},
                         {10, 103},
                         {29, 106},
                         {30, 3},
                         {42, 122},
                         {44, 99}}) {
        // The result is an optional because 0 is a valid code, as index 2 shows. An empty result
        // compares unequal to any number, so a refused index fails here instead of passing as 0.
        EXPECT_EQ(RqlPageDataStream::PaperSizeCode(c.index), c.code) << c.index;
    }
    EXPECT_FALSE(RqlPageDataStream::PaperSizeCode(-1));
    EXPECT_FALSE(RqlPageDataStream::PaperSizeCode(45));
}

// The expected values fit adding 0.5 and then cutting off the fraction. 8.5 inches is 215.9 mm,
// which becomes 216.4 and then 216; -1 inch is -25.4 mm, which becomes -24.9 and then -24, not the
// nearest value -25.
TEST(PageDataStream, InchesRoundToMillimetresTowardZero) {
    EXPECT_EQ(inch_to_mm(8.5), 216);
    EXPECT_EQ(inch_to_mm(11.69), 297);
    EXPECT_EQ(inch_to_mm(0.01), 0);
    EXPECT_EQ(inch_to_mm(-1.0), -24);
}

// A registration page record with the given run counts per plane.
struct DigregFixture {
    // The record points into lists, and lists points into runs, all within the same object. A
    // copied fixture would still point at the original, so use it where it was constructed.
    HTIBandSet record{};
    ShiftRunList lists[4]{};
    std::vector<ShiftRun> runs[4];

    explicit DigregFixture(std::array<uint32_t, 4> counts) {
        // The parameters differ from each other and within their bytes, so a swapped order of
        // values or bytes would show in the output.
        for (uint32_t i = 0; i < DIGREG_PAGE_PARAMS; ++i) record.params[i] = 0x01020300u + i;
        for (int p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < counts[p]; ++i) {
                // Run i of plane p is made of i + 1, -p, 0 and a bit cycling through 1, 2 and 4.
                // The second run of plane 1 is therefore 02 FF 00 02 in the command.
                runs[p].push_back(ShiftRun{static_cast<uint8_t>(i + 1), static_cast<int8_t>(-p), 0,
                                           static_cast<uint8_t>(1 << (i % 3))});
            }
            // The zero test keeps the unsigned count - 1 from wrapping for an empty plane. data()
            // is taken after the last push_back, since growth would move the runs. A plane without
            // runs still gets a list, only with a count of 0.
            lists[p] = ShiftRunList{counts[p] == 0 ? 0 : counts[p] - 1, counts[p], runs[p].data()};
            record.runLists[p] = &lists[p];
        }
    }
};

TEST(PageDataStream, RegistrationFormCarriesParametersAndRunListsAndReadsBack) {
    DigregFixture f({1, 2, 0, 1});
    const auto built = RqlPageDataStream::PrepareHalftoneImageForDigreg(2, 10, f.record);
    ASSERT_TRUE(built);
    // 88 07 announces seven 32-bit parameters. Each plane then has 88 01 with its run count, and
    // 9C with the length of its entries in bytes, four per run. Plane 2 is empty but still
    // written, with a count of 0 and 9C 00.
    const std::vector<uint8_t> expected =
        Hex("61 E6 80 02 E5 0A 88 07"
            " 01020300 01020301 01020302 01020303 01020304 01020305 01020306"
            " 88 01 00000001 9C 04 01 00 00 01"
            " 88 01 00000002 9C 08 01 FF 00 01 02 FF 00 02"
            " 88 01 00000000 9C 00"
            " 88 01 00000001 9C 04 01 FD 00 01");
    EXPECT_EQ(*built, expected);
    EXPECT_EQ(RqlPageDataStream::DigregCommandLength(f.record), expected.size());
    // The fixed part is 1 command byte, 3 for E6, 2 for E5, 2 for 88 07 and 28 for the parameters,
    // which makes 36. Each plane adds 8 bytes plus 4 per run, giving 84 in total.
    EXPECT_EQ(expected.size(), 36u + (8 + 4) + (8 + 8) + 8 + (8 + 4));

    const zvstream::ParseResult parsed = zvstream::Parse(expected);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.commands.size(), 1u);
    // The number after plane= is the run count from the 88 01 field, not the index of the plane,
    // hence 1, 2, 0, 1 for this fixture.
    EXPECT_EQ(zvstream::Describe(parsed.commands[0]),
              "PrepareHalftoneImage depth=2 space=10"
              " params=16909056,16909057,16909058,16909059,16909060,16909061,16909062"
              " plane=1 entries=01000001 plane=2 entries=01FF000102FF0002 plane=0 entries="
              " plane=1 entries=01FD0001");
}

TEST(PageDataStream, RegistrationFormRefusesMoreEntriesThanItsLengthByteCounts) {
    // 63 runs take 252 bytes, the most that fits the one-byte length in steps of four; 64 runs
    // would need 256.
    DigregFixture fits({63, 0, 0, 0});
    const auto ok = RqlPageDataStream::PrepareHalftoneImageForDigreg(1, 0, fits.record);
    ASSERT_TRUE(ok);
    // The index adds up the bytes before the length: 6 up to the end of E5, 2 for 88 07, 28 for
    // the parameters, 2 for 88 01, 4 for the run count and 1 for 9C itself.
    EXPECT_EQ((*ok)[6 + 2 + 28 + 2 + 4 + 1], 252);  // 9C length byte: 4 x 63

    // The oversized list is the second one, so a check of the first plane alone would not catch
    // it.
    DigregFixture tooMany({1, 64, 1, 1});
    EXPECT_FALSE(RqlPageDataStream::DigregCommandLength(tooMany.record));
    EXPECT_FALSE(RqlPageDataStream::PrepareHalftoneImageForDigreg(1, 0, tooMany.record));

    DigregFixture missing({1, 1, 1, 1});
    // A null list pointer is refused, unlike a list whose count is 0, which the test above writes
    // as an empty plane.
    missing.record.runLists[3] = nullptr;
    EXPECT_FALSE(RqlPageDataStream::PrepareHalftoneImageForDigreg(1, 0, missing.record));
}

TEST(StreamReader, RefusesMalformedStreamsWithTheOffsetOfTheFault) {
    struct Case {
        const char *what;
        const char *hex;
        size_t offset;
    };
    // The offset names the start of the faulty element, not the byte where reading stopped: a C1
    // attribute cut short is reported at 1, where C1 stands. In the band cases, 13 is where the 9D
    // length stands or should stand, after the code, seven bytes less one of E3, two of E1 and
    // four of D7. The last case points at 6, the 88 that opens the group whose entries run out.
    const Case cases[] = {
        {"unknown command byte", "11 7F", 1},
        {"unknown attribute", "01 C7 00", 1},
        {"unknown form byte", "01 C1 86 00 00", 1},
        {"attribute cut short", "01 C1 85 01 02 10", 1},
        {"band without data length", "62 E3 85 00 08 00 01 E1 01 D7 84 00 02", 13},
        {"band data past the end", "62 E3 85 00 08 00 01 E1 01 D7 84 00 02 9D 00 02 00", 13},
        {"data length differs from size", "62 E3 85 00 08 00 01 E1 01 D7 84 00 03 9D 00 02 00 80",
         13},
        {"counted bytes past the end", "61 E6 80 01 E5 00 88 01 00 00 00 02 9C 08 00", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const zvstream::ParseResult r = zvstream::Parse(Hex(c.hex));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.errorOffset, c.offset);
    }
}

}  // namespace
