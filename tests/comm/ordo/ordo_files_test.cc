// The form, file and box record parsers and the capability, fax, user and log decoders fed
// hostile replies, and the queries whose loops the printer drives against the simulated printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/ordo/ordo_capability.h"
#include "comm/ordo/ordo_fax_account.h"
#include "comm/ordo/ordo_files.h"
#include "comm/ordo/ordo_glue.h"
#include "tests/comm/ordo/ex_printer.h"

namespace zv::ordo::test {
namespace {

// Stores the high byte first, the order the hand-built replies below use; put32 sends its upper
// half through here before its lower half, so 0x6001 becomes 0, 0, 0x60, 1.
void put16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put32(Bytes &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}
// Builds one attribute: 16-bit id, 16-bit value length, then the value. entry(283, {5}) gives 01
// 1B 00 01 05. The length is cut to sixteen bits, so a value has to stay under 65536 bytes for the
// entry to be well formed.
Bytes entry(uint16_t id, const Bytes &value) {
    Bytes b;
    put16(b, id);
    put16(b, uint16_t(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
}
// Builds one answered object: 32-bit handle, 16-bit entry count, then the entries back to back.
// The header takes six bytes, which puts the first entry's length at offsets 8 and 9; the damaged
// rows below rely on that position.
Bytes object(uint32_t handle, const std::vector<Bytes> &entries) {
    Bytes b;
    put32(b, handle);
    put16(b, uint16_t(entries.size()));
    for (const Bytes &e : entries) b.insert(b.end(), e.begin(), e.end());
    return b;
}
// A name as the records carry it: the 16-bit code set 106, then a String8, whose single length
// byte limits the name to 255 characters.
Bytes codeSetName(const std::string &name) {
    Bytes b = {0, 106, uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}
// The first byte is the length and no terminator is expected, so the string is built from pointer
// and count.
std::string text(const uint8_t *string8) {
    return {reinterpret_cast<const char *>(string8) + 1, string8[0]};
}

// ---- Per-object parsers ----

TEST(OrdoFileRecords, FormFilesSkipThumbnailsAndEachFormReadsFromItsOwnRecord) {
    // The first form lists two files and 0x60FF comes first, yet 0x6001 is the one expected, so a
    // parser that simply took the first handle would fail here.
    Bytes list;
    put16(list, 2);
    put32(list, 0x60FF);
    put32(list, 0x6001);
    Bytes second;
    put16(second, 1);
    put32(second, 0x6002);
    // The second object carries its name before its file list, the reverse of the first, so the
    // result may not depend on the order of entries within a record.
    const Bytes data = [&] {
        Bytes d = object(5001, {entry(231, list), entry(11804, codeSetName("A"))});
        const Bytes o = object(5002, {entry(11804, codeSetName("B")), entry(231, second)});
        d.insert(d.end(), o.begin(), o.end());
        return d;
    }();
    // Both slots start cleared; a value read from the wrong record would show up as a wrong name
    // or file in one of them.
    std::vector<ordoFormInfo> forms(2);
    ASSERT_EQ(z_GetForm_ForGet2(data, 2, forms), 0);
    EXPECT_EQ(forms[0].formFile, 0x6001u);
    EXPECT_EQ(text(forms[0].formName), "A");
    EXPECT_EQ(forms[1].formFile, 0x6002u);
    EXPECT_EQ(text(forms[1].formName), "B");
}

TEST(OrdoFileRecords, RepliesThatRunShortOrAnswerTooManyChangeNothing) {
    // The object is 21 bytes: 6 of header, 10 for the name entry and 5 for attribute 283. The loop
    // therefore tries lengths 0 to 20, which cut inside the header, the entry heads and the values
    // in turn.
    const Bytes good = object(3001, {entry(4, codeSetName("Doc")), entry(283, {5})});
    // Every cut, each in a buffer of exactly its size so that a read past it is seen.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<uint8_t> exact(good.begin(), good.begin() + std::ptrdiff_t(cut));
        std::vector<ordoFileInfo> files(1);
        EXPECT_EQ(z_GetFile_ForGet2(exact, 1, files), 2) << cut;
        // Attribute 283 sits last in the object, so its value byte is missing at every cut and the
        // field has to keep its cleared 0.
        EXPECT_EQ(files[0].attr283, 0) << cut;
        std::vector<ordoFormInfo> forms(1);
        EXPECT_EQ(z_GetForm_ForGet2(exact, 1, forms), 2) << cut;
        std::vector<ordoFileBoxInfo> boxes(1);
        EXPECT_EQ(z_GetFileBox_ForGet2(exact, 1, boxes), 2) << cut;
    }
    const struct {
        const char *name;
        Bytes data;
        uint16_t answered;
    } bad[] = {
        // An entry whose length runs past the reply.
        {"entry past the reply",
         [] {
             Bytes d = object(3001, {entry(283, {5})});
             // Offset 8 is the high byte of the entry's length: 0x0001 becomes 0x4001, or 16385
             // bytes, far past the end of the reply.
             d[8] = 0x40;
             return d;
         }(),
         1},
        // A String8 that claims more than its entry holds, with more bytes after the entry.
        {"name past its entry",
         [] {
             // The name claims 20 bytes where its entry holds one. The 34 bytes of the next entry
             // would cover the difference, so a check against the end of the reply alone would let
             // it pass; the length has to be held against the entry itself.
             Bytes d = object(3001, {entry(4, {0, 106, 20, 'a'}), entry(283, Bytes(30, 'x'))});
             return d;
         }(),
         1},
        {"short fixed value", object(3001, {entry(275, {1, 2, 3})}), 1},
        {"more answered objects than entries",
         [] {
             // Both objects are well formed with zero entries; what is wrong is that two answers
             // meet an array of one, and writing the second would run past it.
             Bytes d = object(3001, {});
             const Bytes o = object(3002, {});
             d.insert(d.end(), o.begin(), o.end());
             return d;
         }(),
         2},
    };
    for (const auto &row : bad) {
        std::vector<ordoFileInfo> files(1);
        EXPECT_EQ(z_GetFile_ForGet2(row.data, row.answered, files), 2) << row.name;
        // The first byte of the name is its length, so 0 here means that no part of a refused name
        // was stored.
        EXPECT_EQ(files[0].fileName[0], 0) << row.name;
    }
}

TEST(OrdoFileRecords, DocumentsGoToTheFilesTheyBelongTo) {
    // The second file has no document; the third file's document must not land on it.
    Bytes none, one;
    // Attribute 2027 holds a 16-bit count followed by that many 32-bit handles; a file without a
    // document carries a count of zero rather than leaving the attribute out.
    put16(none, 0);
    put16(one, 1);
    put32(one, 4003);
    Bytes files = object(3001, {entry(2027, none)});
    for (const Bytes &o : {object(3002, {entry(2027, none)}), object(3003, {entry(2027, one)})})
        files.insert(files.end(), o.begin(), o.end());
    std::vector<uint32_t> documents;
    ASSERT_EQ(first_documents(files, 3, documents), 0);
    // The result keeps one slot per file, with 0 where there is no document. That keeps positions
    // in step with the file entries, which the next call needs.
    EXPECT_EQ(documents, (std::vector<uint32_t>{0, 0, 4003}));
    std::vector<ordoFileInfo> entries(3);
    // The value is one leading byte and then 0x0258, which is 600.
    const Bytes answer = object(4003, {entry(2214, {0, 2, 0x58})});
    // Only one object is answered for three files. Its handle 4003 is looked for in the documents
    // list, found at position 2, and the attribute goes to the entry at that same position;
    // placing answers by their order would have filled entry 0.
    ASSERT_EQ(document_attributes(answer, 1, documents, entries), 0);
    EXPECT_EQ(entries[0].attr2214, 0);
    EXPECT_EQ(entries[2].attr2214, 600);
}

// ---- Capability, fax, user and log decoders ----

TEST(OrdoCapabilityDecoders, VersionsUnitsAndUserNumbers) {
    const struct {
        const char *text;
        bool read;
        uint16_t version;
    } versions[] = {{"1.20", true, 0x1200},
                    {"1.2.0.1", true, 0x1201},
                    {"10.200", false, 0},
                    {"1.2.3", true, 0x1230},
                    {"", true, 0}};
    for (const auto &v : versions) {
        uint16_t version = 0;
        const std::string t = v.text;
        EXPECT_EQ(format_version(std::span(reinterpret_cast<const uint8_t *>(t.data()), t.size()),
                                 version),
                  v.read)
            << t;
        // The output is compared only for texts that were accepted; what a refused one leaves
        // there is not laid down.
        if (v.read) EXPECT_EQ(version, v.version) << t;
    }

    // The number is always sent as eight characters: shorter ones are filled with zeros on the
    // left, longer ones keep their first eight, so "123456789" loses its 9.
    const struct {
        const char *number;
        const char *sent;
    } users[] = {
        {"7", "00000007"}, {"123456789", "12345678"}, {"12345678", "12345678"}, {"", "00000000"}};
    for (const auto &u : users) {
        const std::string n = u.number;
        const auto p = user_number_parameters(
            std::span(reinterpret_cast<const uint8_t *>(n.data()), n.size()));
        // The parameter block is ten zero bytes, the length byte 8 and then the eight digits.
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 10), std::vector<uint8_t>(10, 0));
        EXPECT_EQ(p[10], 8);
        EXPECT_EQ(std::string(p.begin() + 11, p.end()), u.sent);
    }

    // One unit of 30 bytes: a 16-bit 1, a byte 1, the name with its code set and length (11 bytes)
    // and 16 bytes of unit data.
    Bytes units;
    put16(units, 1);
    units.push_back(1);
    const Bytes name = codeSetName("TEMS:ABC");
    units.insert(units.end(), name.begin(), name.end());
    units.insert(units.end(), 16, 0);
    OptionalUnits read;
    ASSERT_EQ(decode_optional_units(units, read), 0);
    // The "TEMS:" in front of the name is dropped.
    EXPECT_EQ(text(read.unit1Name), "ABC");
    // The unit data must follow the name whole.
    for (std::size_t cut = 0; cut < units.size(); ++cut) {
        const std::vector<uint8_t> exact(units.begin(), units.begin() + std::ptrdiff_t(cut));
        OptionalUnits out;
        EXPECT_EQ(decode_optional_units(exact, out), 2) << cut;
        // The flag stays 0 at every cut, even where only the last data byte is missing, so a short
        // reply leaves no half-filled record.
        EXPECT_EQ(out.unit1Flag, 0);
    }
}

TEST(OrdoCapabilityDecoders, CountsBeyondTheReplyGiveShort) {
    uint8_t a = 0, b = 0, count = 0;
    uint32_t flags = 0;
    std::span<const uint8_t> bytes;
    std::vector<uint32_t> ids;
    // Three pairs after the count. The pairs (1, 1) and (4, 1) make up the expected 0x05, while
    // (2, 0) adds nothing because its second byte is 0.
    const Bytes pairs = {3, 1, 1, 2, 0, 4, 1};
    EXPECT_EQ(decode_line_identifiers(pairs, a), 0);
    EXPECT_EQ(a, 0x05);
    // The same reply without its last byte: the third pair is now half there.
    EXPECT_EQ(decode_line_identifiers(Bytes{3, 1, 1, 2, 0, 4}, a), 2);
    EXPECT_EQ(decode_plex(Bytes{2, 1, 1, 4}, a, b), 2);
    EXPECT_EQ(decode_resolutions(Bytes{1, 8, 2, 0x58, 2, 0x58}, flags), 2);
    EXPECT_EQ(decode_byte_pairs(Bytes{2, 1, 1, 2}, count, bytes), 2);
    EXPECT_EQ(decode_counted_bytes(Bytes{3, 1, 2}, count, bytes), 2);
    EXPECT_EQ(decode_account_resources(Bytes{2, 0, 0, 0, 7, 0, 0, 0}, ids), 2);
    EXPECT_EQ(decode_log_attributes(Bytes{0, 5, 0, 1, 0, 2, 0, 3, 0, 4, 0}, ids), 2);
    ordoSpecificationID id{};
    // The record is 16 characters and a 16-bit number, 18 bytes in all, so 17 is one short.
    EXPECT_EQ(decode_specification_id(Bytes(17, 'a'), id), 2);
    uint16_t key = 7;
    std::vector<uint8_t> names;
    // The fixed part of the page is whole and only the name falls short, claiming 9 bytes with one
    // present. The key was readable by then, yet it must keep its 7.
    EXPECT_EQ(decode_font_page(Bytes{0, 0, 0, 0, 1, 0, 1, 9, 'a'}, key, names), 2);
    EXPECT_EQ(key, 7);
    EXPECT_TRUE(names.empty());
}

TEST(OrdoCapabilityQueries, SingleAttributeQueriesAgainstThePrinter) {
    // Each state line names an object, an attribute or method and the answer. Attribute 1003 of
    // object 101 lists 1082 and 1098 as supported, which the queries that look there first depend
    // on.
    Printer p(
        "attr 501 2058 u8:2 u8:1 u8:1 u8:4 u8:1\n"
        "attr 101 1003 u16:2 u16:1082 u8:1 u16:1098 u8:1\n"
        "attr 101 1082 text:MODEL-ID-16BYTES u16:3\n"
        "attr 101 1098 u8:2 u8:1 u8:2 u8:3 u8:4\n"
        "attr 501 2372 u8:3\n"
        "attr 101 1016 u16:1 u8:11 u16:106 str8:S hex:00000000000009000000000000000000\n"
        "method 601 12560 hex:000104 1 u8:0 u8:0 str8:TEMS str8:Font u8:1\n");
    uint8_t simplex = 0, duplex = 0;
    EXPECT_EQ(glue_ordoGetPlexSupport(p.control, &simplex, &duplex), 0);
    EXPECT_EQ(simplex, 1);
    EXPECT_EQ(duplex, 1);
    ordoSpecificationID id{};
    EXPECT_EQ(glue_ordoGetSpecificationID(p.control, &id), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(id.text), 16), "MODEL-ID-16BYTES");
    EXPECT_EQ(id.value, 3);
    ordoByteList types{};
    EXPECT_EQ(glue_ordoGetAuthenticationType(p.control, &types), 0);
    // The count is in pairs, so 2 goes with four bytes.
    ASSERT_EQ(types.count, 2);
    EXPECT_EQ(std::vector<uint8_t>(types.bytes, types.bytes + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    // The query hands over an allocated array that the caller releases with free.
    std::free(types.bytes);
    uint8_t flag = 0;
    EXPECT_EQ(glue_ordoGetVaultPrintSupport(p.control, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The print job service does not list attribute 359: nothing is asked.
    const std::size_t before = p.requests();
    EXPECT_EQ(glue_ordoGetMustAuthentication(p.control, 1, &flag), 9);
    EXPECT_EQ(p.requests(), before + 1) << "only the job service's support list is read";
    uint8_t value = 0;
    EXPECT_EQ(glue_ordoGetSpectrophotometer(p.control, &value), 0);
    // The 9 is the seventh of the sixteen data bytes that follow the unit's name.
    EXPECT_EQ(value, 9);
    const uint8_t font[] = {4, 'F', 'o', 'n', 't'};
    flag = 0;
    EXPECT_EQ(glue_ordoGetOptionalFontSupport(p.control, font, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The request carries a 16-bit 1, the "TEMS" string and then the caller's font as a String8,
    // length byte included.
    EXPECT_EQ(p.sentParams().back(), (Bytes{0, 1, 4, 'T', 'E', 'M', 'S', 4, 'F', 'o', 'n', 't'}));
    // A refused attribute reads as "not there" for the masked queries.
    EXPECT_EQ(glue_ordoGetFormSupport(p.control, &flag), 0);
    // flag still held 1 from the font query, so the 0 was written by this call.
    EXPECT_EQ(flag, 0);
}

// ---- Loops the printer drives ----

std::string fontReply(uint16_t next, const std::vector<std::string> &names) {
    // One scripted answer: status 1, the key of the next round (0 when there is none), a byte, the
    // number of names and then the names, each behind a 16-bit 1.
    std::string s = " 1 u16:" + std::to_string(next) + " u8:0 u16:" + std::to_string(names.size());
    for (const std::string &n : names) s += " u16:1 str8:" + n;
    return s + "\n";
}

TEST(OrdoPrinterFontList, FollowsTheContinuationAndReportsARoundThatFails) {
    // Attribute 1002 lists a single directory, object 2003, and the font method is then run on
    // that object.
    const std::string served = "attr 101 1002 u16:1 u16:2003 u8:1\n";
    {
        // The script answers by the first two parameter bytes, which hold the continuation key:
        // 0000 gets two names and key 5, and 0005 gets the last name and key 0.
        Printer p(served + "method 2003 148 hex:0000" + fontReply(5, {"Mincho", "Gothic"}) +
                  "method 2003 148 hex:0005" + fontReply(0, {"Sans"}));
        McdHandle fonts = Mcd_Mem_NewHandleClear(100);
        EXPECT_EQ(glue_ordoGetPrinterFontList(p.control, fonts, 1), 0);
        // The names are packed as String8s without gaps, 7 + 7 + 5 = 19 bytes, and the handle
        // shrinks from 100 to that size. Take care when changing names here: one that starts with
        // a hex digit, such as A, would be swallowed by the \x escape before it.
        EXPECT_EQ(std::string(static_cast<char *>(fonts->data), std::size_t(fonts->size)),
                  std::string("\x06Mincho\x06Gothic\x04Sans"));
        const std::vector<Bytes> params = p.sentParams();
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0], (Bytes{0, 0, 2, 0, 1, 1, 6, 0, 0}));
        // Besides the key, the start position moves on from 1 to 3, past the two names already
        // received.
        EXPECT_EQ(params[1], (Bytes{0, 5, 2, 0, 3, 1, 6, 0, 0}));
        Mcd_Mem_DisposeHandle(fonts);
    }
    {
        // The second round is refused: the names so far stay, the list does not read as whole.
        Printer p(served + "method 2003 148 hex:0000" + fontReply(5, {"Mincho"}));
        McdHandle fonts = Mcd_Mem_NewHandleClear(1);
        EXPECT_EQ(glue_ordoGetPrinterFontList(p.control, fonts, 0), 3);
        EXPECT_EQ(std::string(static_cast<char *>(fonts->data), std::size_t(fonts->size)),
                  std::string("\x06Mincho"));
        // The last argument picks this byte: 39 for 0, where the rounds above sent 6 for 1.
        EXPECT_EQ(p.sentParams()[0][6], 39);
        Mcd_Mem_DisposeHandle(fonts);
    }
    {
        // Two directories of fonts, or none, leave the handle alone.
        Printer p("attr 101 1002 u16:2 u16:2003 u8:1 u16:2003 u8:1\n");
        McdHandle fonts = Mcd_Mem_NewHandleClear(3);
        EXPECT_EQ(glue_ordoGetPrinterFontList(p.control, fonts, 1), 0);
        EXPECT_EQ(fonts->size, 3);
        // The query reports success without running the font method at all.
        EXPECT_TRUE(p.sentParams().empty());
        Mcd_Mem_DisposeHandle(fonts);
    }
}

TEST(OrdoFaxModes, TheRecordsArrayIsReplacedAndLogAttributesFailToZero) {
    Printer p("attr 503 135 u16:1 u16:4140 u8:1\nattr 503 4140 u8:2 u8:9 u8:8\n");
    ordoByteList modes{};
    modes.bytes = static_cast<uint8_t *>(std::malloc(4));  // freed by the query (LSan)
    modes.count = 4;
    ASSERT_EQ(glue_ordoGetIPFaxCommunicationMode(p.control, &modes), 0);
    // Here the count is of single bytes, unlike the authentication types, where it is of pairs.
    ASSERT_EQ(modes.count, 2);
    EXPECT_EQ(modes.bytes[0], 9);
    EXPECT_EQ(modes.bytes[1], 8);
    std::free(modes.bytes);

    // The caller's count goes in as 4 and has to come back as 0 with the error, so that a caller
    // looping over it reads no entries.
    uint32_t count = 4;
    EXPECT_EQ(glue_ordoGetJobLogSupportedAttributes(p.control, 7001, &count, nullptr), 3);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace zv::ordo::test
