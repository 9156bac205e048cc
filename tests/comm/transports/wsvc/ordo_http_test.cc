// The multipart HTTP request and the reply parser, checked against Python's MIME and XML
// packages: they read our requests and write the replies we parse.
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/transports/ordo_http.h"
#include "tests/support/test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string ToText(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 0xCD becomes "cd", so kPacket reads "cdca100d0a2d2d00ff80". The Python scripts exchange packets
// with the tests in this form.
std::string Hex(const Bytes &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// "YYYYMMDD_hhmmss_" and a decimal number.
bool IsMessageId(const std::string &id) {
    // 17 is 8 digits, an underscore, 6 digits, an underscore and at least one digit of the number.
    // Checking the size first also makes the two index reads valid.
    if (id.size() < 17 || id[8] != '_' || id[15] != '_') return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // isdigit is undefined for negative values, which a plain char above 0x7F can have, hence
        // the cast.
        if (i != 8 && i != 15 && !std::isdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// Binary with CR LF pairs, "--" and high bytes; no lone CR or LF, which MIME writers rewrite.
const Bytes kPacket = {0xCD, 0xCA, 0x10, 0x0D, 0x0A, '-', '-', 0x00, 0xFF, 0x80};

struct Built {
    int result;
    std::size_t size;
    std::string request;
};

// Runs both steps of the creator: PostRequest reports the size, then Get copies the request into a
// string of exactly that size. Get is called only after success, so a refused request comes back
// without content.
Built Build(int kind, const std::string &host, const Bytes &packet) {
    C_OrdoHttpCreator creator;
    std::size_t size = 99;
    const int result = creator.PostRequest(kind, host.c_str(), packet.data(), packet.size(), size);
    std::string request(size, '\0');
    if (result == 0) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(creator.Get(request.data(), request.size()), 1);
    }
    return {result, size, request};
}

// Python's reading of a request, key by key; "header" collects the header lines in order.
struct Reading {
    std::map<std::string, std::string> values;
    std::vector<std::string> headers;
};

// The caller owns the directory because the extracted SOAP document, soap.xml, is read again after
// this function returns.
Reading ReadWithPython(const std::string &request, const zv::test::TempDir &dir) {
    zv::test::writeFile(dir.file("request"), request);
    const auto run = zv::test::runProgram(
        {"/usr/bin/python3", ZV_WSVC_READ_REQUEST, dir.file("request"), dir.file("soap.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Reading reading;
    for (const std::string &line : zv::test::splitLines(run.out)) {
        // Splitting at the first "=" keeps values whole that contain more of them, such as a
        // Content-Type line with its parameters.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Header lines share one key, so they go into a list that keeps their order; in the map
        // each would replace the one before.
        if (key == "header") {
            reading.headers.push_back(line.substr(eq + 1));
        } else {
            reading.values[key] = line.substr(eq + 1);
        }
    }
    return reading;
}

// Checks each request three ways: Python's MIME and XML reading for the meaning, a byte comparison
// for the framing, and xmllint for well-formed XML. The IPv6 case shows that the brackets stay in
// both the Host line and the namespace.
TEST(OrdoHttpRequest, IsAMultipartRelatedMessageWhoseSoapPartPointsAtThePacket) {
    struct Case {
        int kind;
        std::string host;
        std::string ns;
    };
    const Case cases[] = {
        {kOrdoHttpKindAdmin, "192.0.2.7", "http://192.0.2.7/ordo-brnt/admin"},
        {kOrdoHttpKindResource, "[2001:db8::5]", "http://[2001:db8::5]/ordo-brnt/resource"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const Built built = Build(c.kind, c.host, kPacket);
        ASSERT_EQ(built.result, 0);
        ASSERT_EQ(built.size, built.request.size());
        zv::test::TempDir dir;
        const Reading r = ReadWithPython(built.request, dir);
        const auto &v = r.values;

        // at() throws for a key the script did not print, so a missing value fails the test
        // instead of comparing as an empty string.
        EXPECT_EQ(v.at("request_line"), "POST /ordo-brnt HTTP/1.1");
        // Fatal because the three entries are indexed below.
        ASSERT_EQ(r.headers.size(), 3u) << "request line and three header lines, no other";
        EXPECT_EQ(r.headers[0], "Host: " + c.host);
        const std::string prefix = "Content-Type: Multipart/Related;boundary=__MIME_boundary";
        const std::string suffix =
            "__;type=\"application/xop+xml\";start=\"<soap@soap>\";"
            "start-info=\"application/soap+xml\"";
        const std::string &type = r.headers[1];
        // Requires at least one character between prefix and suffix, and keeps the length
        // subtraction for `id` from wrapping below zero.
        ASSERT_GT(type.size(), prefix.size() + suffix.size()) << type;
        ASSERT_EQ(type.substr(0, prefix.size()), prefix);
        ASSERT_EQ(type.substr(type.size() - suffix.size()), suffix);
        const std::string id =
            type.substr(prefix.size(), type.size() - prefix.size() - suffix.size());
        EXPECT_TRUE(IsMessageId(id)) << id;
        EXPECT_EQ(r.headers[2].rfind("Content-Length: ", 0), 0u);
        EXPECT_EQ(v.at("content_length_matches"), "1");
        EXPECT_EQ(v.at("content_type"), "multipart/related");
        EXPECT_EQ(v.at("parts"), "2");
        EXPECT_EQ(v.at("soap_content_type"), "application/xop+xml");
        EXPECT_EQ(v.at("path"), "Envelope/Body/OrdoMessage/OrdoData/Include");
        EXPECT_EQ(v.at("envelope_ns"), "http://schemas.xmlsoap.org/soap/envelope/");
        EXPECT_EQ(v.at("ordo_ns"), c.ns);
        EXPECT_EQ(v.at("ordo_data_ns"), c.ns);
        EXPECT_EQ(v.at("include_ns"), "http://www.w3.org/2004/08/xop/include");
        // One message id serves twice: inside the boundary and as the packet part's Content-ID.
        // The reference has to name the same id, or the SOAP part would point at no part.
        EXPECT_EQ(v.at("href"), "cid:" + id + "@body");
        EXPECT_EQ(v.at("binary_parts"), "1");
        EXPECT_EQ(v.at("binary_content_type"), "application/octet-stream");
        EXPECT_EQ(v.at("packet"), Hex(kPacket));
        EXPECT_EQ(v.at("defects"), "0");

        // Byte for byte: the framing around the SOAP document Python found.
        const std::string boundary = "__MIME_boundary" + id + "__";
        const std::string delimiterLine = "\r\n--" + boundary + "\r\n";
        // The header lines are taken from the request itself, since their content was checked
        // above. The delimiter brings its own CR LF, so the body begins with a line end right
        // after the empty line that closes the header.
        const std::string expected =
            "POST /ordo-brnt HTTP/1.1\r\n" + r.headers[0] + "\r\n" + r.headers[1] + "\r\n" +
            r.headers[2] + "\r\n\r\n" + delimiterLine +
            "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/soap+xml\"\r\n"
            "Content-Transfer-Encoding: binary\r\nContent-ID: <soap@soap>\r\n\r\n" +
            zv::test::readFile(dir.file("soap.xml")) + delimiterLine +
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n"
            "Content-ID: <" +
            id + "@body>\r\n\r\n" + ToText(kPacket) + "\r\n--" + boundary + "--";
        EXPECT_EQ(built.request, expected);

        const auto lint =
            zv::test::runProgram({"/usr/bin/xmllint", "--noout", dir.file("soap.xml")});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
    }
}

TEST(OrdoHttpRequest, RefusesWhatCannotBeSent) {
    struct Case {
        const char *what;
        const char *host;
        const Bytes *packet;
        std::size_t length;
        int result;
    };
    // These two sit on either side of the limit: 255 bytes must be accepted and 256 refused.
    const std::string longest(kOrdoHttpMaxHost, 'h');
    const std::string tooLong(kOrdoHttpMaxHost + 1, 'h');
    // Each refused row spoils one argument and leaves the others valid, so the result can be
    // traced to that argument. The host is copied into a header line, which is why one containing
    // a line end has to be refused.
    const Case cases[] = {
        {"null host", nullptr, &kPacket, kPacket.size(), -1},
        {"null data", "192.0.2.7", nullptr, kPacket.size(), -1},
        {"zero length", "192.0.2.7", &kPacket, 0, -1},
        {"host over 255 bytes", tooLong.c_str(), &kPacket, kPacket.size(), -1},
        {"host with a line end", "192.0.2.7\r\nX-Injected: 1", &kPacket, kPacket.size(), -1},
        {"host of 255 bytes", longest.c_str(), &kPacket, kPacket.size(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_OrdoHttpCreator creator;
        // A value other than 0 shows that a refusal really resets the size and does not merely
        // leave it alone.
        std::size_t size = 99;
        EXPECT_EQ(creator.PostRequest(kOrdoHttpKindAdmin, c.host,
                                      c.packet ? c.packet->data() : nullptr, c.length, size),
                  c.result);
        if (c.result == 0) {
            // The request contains the 255-byte host, so its size has to exceed that limit.
            EXPECT_GT(size, kOrdoHttpMaxHost);
        } else {
            EXPECT_EQ(size, 0u);
        }
    }
}

TEST(OrdoHttpRequest, GetHandsTheRequestOutOnceAndOnlyWhenItFits) {
    C_OrdoHttpCreator creator;
    std::size_t size = 0;
    ASSERT_EQ(
        creator.PostRequest(kOrdoHttpKindAdmin, "192.0.2.7", kPacket.data(), kPacket.size(), size),
        0);
    // The extra last byte is a guard: it must still be 0x55 after a copy of exactly `size` bytes.
    std::vector<char> buffer(size + 1, '\x55');
    // Neither a null buffer nor one that is a byte short may use up the request, since the call
    // with the right size has to succeed afterwards. The short call must also leave the buffer
    // untouched.
    EXPECT_EQ(creator.Get(nullptr, size), 0);
    EXPECT_EQ(creator.Get(buffer.data(), size - 1), 0);
    EXPECT_EQ(buffer[0], '\x55');
    EXPECT_EQ(creator.Get(buffer.data(), size), 1);
    EXPECT_EQ(std::string(buffer.data(), 5), "POST ");
    EXPECT_EQ(buffer[size], '\x55');
    EXPECT_EQ(creator.Get(buffer.data(), buffer.size()), 0) << "released after the first copy";
}

// A reply written by Python's MIME package for the admin namespace of kHost.
const char kHost[] = "192.0.2.7";

// The packet is passed as hex because a program argument cannot hold its 0x00 byte. `variant`
// selects which well-formed or damaged reply the script writes.
std::string PythonReply(const std::string &variant, const Bytes &packet = kPacket) {
    const auto run =
        zv::test::runProgram({"/usr/bin/python3", ZV_WSVC_WRITE_REPLY,
                              OrdoHttpNamespace(kOrdoHttpKindAdmin, kHost), Hex(packet), variant});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// Feeds the chunks until Set reports something other than 0; that result, and the index of the
// chunk that brought it (chunks.size() when none did).
std::pair<int, std::size_t> Feed(C_OrdoHttpParser &parser, const std::vector<std::string> &chunks) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const int result = parser.Set(chunks[i].data(), chunks[i].size());
        if (result != 0) return {result, i};
    }
    // An index one past the last chunk cannot be mistaken for a chunk that completed the reply.
    return {0, chunks.size()};
}

// Cuts are absolute offsets in ascending order, and n cuts give n + 1 chunks: "abcdef" with {2, 5}
// becomes "ab", "cde" and "f".
std::vector<std::string> Split(const std::string &text, std::vector<std::size_t> cuts) {
    std::vector<std::string> chunks;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        chunks.push_back(text.substr(from, cut - from));
        from = cut;
    }
    chunks.push_back(text.substr(from));
    return chunks;
}

// The same reply has to give the same packet however the network cuts it up. Each row names the
// chunk on which Set must first return 1; earlier chunks must return 0.
TEST(OrdoHttpReply, ChunkedRepliesParseBackToTheirPacket) {
    const std::string reply = PythonReply("ok");
    const std::string preamble = PythonReply("preamble");
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string close = "\r\n--=_reply_boundary_7--";
    const std::size_t closeAt = reply.rfind(close);
    ASSERT_NE(closeAt, std::string::npos);
    // Everything after the close delimiter is ignored, so the reply completes on its chunk.
    const std::size_t end = closeAt + close.size();

    // Fed one byte at a time, the reply completes on the last dash of the close delimiter, which
    // is chunk end - 1.
    std::vector<std::string> bytewise;
    for (char c : reply) bytewise.emplace_back(1, c);

    struct Case {
        const char *what;
        std::vector<std::string> chunks;
        std::size_t completingChunk;
    };
    // The interim header is 25 bytes long, so the cuts at 10, 30 and 60 fall inside it, 5 bytes
    // into the final reply and 35 bytes into it. In the row with leading garbage the stream reads
    // "HTHTTP/", so the search has to recover from a false start that spans the chunk border.
    const Case cases[] = {
        {"one chunk", {reply}, 0},
        {"interim 100 in the same chunk", {interim + reply}, 0},
        {"interim 100 in an earlier chunk", {interim, reply}, 1},
        {"interim 100 split, then the final header", Split(interim + reply, {10, 30, 60}), 3},
        {"bytes before HTTP/, split inside it",
         {"\r\n\x01garbage HT" + reply.substr(0, 2), reply.substr(2)},
         1},
        {"close delimiter split over two chunks", Split(reply, {closeAt + 9}), 1},
        {"close delimiter split after its dashes", Split(reply, {end - 1}), 1},
        {"1-byte chunks", bytewise, end - 1},
        {"first delimiter at the body's start", {preamble}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_OrdoHttpParser parser;
        EXPECT_EQ(Feed(parser, c.chunks), std::make_pair(1, c.completingChunk));
        EXPECT_EQ(parser.status(), 200);
        ASSERT_EQ(parser.Parse(kOrdoHttpKindAdmin, kHost), kPacket.size());
        Bytes out(kPacket.size());
        // A buffer one byte too small is refused without losing the data, as the next call with
        // the full size shows.
        EXPECT_EQ(parser.GetParseData(out.data(), out.size() - 1), 0);
        ASSERT_EQ(parser.GetParseData(out.data(), out.size()), 1);
        EXPECT_EQ(out, kPacket);
        EXPECT_EQ(parser.Parse(kOrdoHttpKindAdmin, kHost), 0u) << "the reply was used up";
    }
}

// Each reply is complete as HTTP, so Set returns 1 and the refusal has to come from Parse. The
// last two rows use the intact reply and change only the expected kind or host, which leaves the
// namespace as the sole mismatch.
TEST(OrdoHttpReply, UnusableRepliesGiveNoData) {
    struct Case {
        const char *what;
        std::string reply;
        int kind;
        std::string host;
    };
    const Case cases[] = {
        {"missing start-info", PythonReply("no-start-info"), kOrdoHttpKindAdmin, kHost},
        {"wrong start-info", PythonReply("wrong-start-info"), kOrdoHttpKindAdmin, kHost},
        {"no part named by start", PythonReply("no-soap-part"), kOrdoHttpKindAdmin, kHost},
        {"reference to a missing part", PythonReply("dangling-cid"), kOrdoHttpKindAdmin, kHost},
        {"SOAP part not XML", PythonReply("bad-xml"), kOrdoHttpKindAdmin, kHost},
        {"the other channel's namespace", PythonReply("ok"), kOrdoHttpKindResource, kHost},
        {"another host's namespace", PythonReply("ok"), kOrdoHttpKindAdmin, "192.0.2.8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_OrdoHttpParser parser;
        ASSERT_EQ(parser.Set(c.reply.data(), c.reply.size()), 1);
        EXPECT_EQ(parser.Parse(c.kind, c.host.c_str()), 0u);
        // Large enough for the 10-byte packet, so the 0 below cannot be blamed on lack of room.
        Bytes out(64);
        EXPECT_EQ(parser.GetParseData(out.data(), out.size()), 0);
    }
}

// Set returns 0 for "more needed" and 2 for failure. The results are compared chunk by chunk
// because the moment of failure matters: a readable status other than 200 fails on the chunk that
// ends its header, an unreadable one only on the next chunk.
TEST(OrdoHttpReply, StatusDecidesWhetherTheReplyCanComplete) {
    struct Case {
        const char *what;
        std::vector<std::string> chunks;
        std::vector<int> results;
        int status;
    };
    // Holds the close delimiter for boundary "b" twice. In the row whose header names no boundary
    // it must not be recognised, so that reply stays incomplete.
    const std::string closeLike = "\r\n--b--\r\n--b--";
    // 99999999999 is above the int maximum of 2147483647, so it counts as unreadable and status()
    // stays 0. In the last row one chunk carries both headers, and the final 404 replaces the
    // interim 100.
    const Case cases[] = {
        {"non-200 final status",
         {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: "
          "multipart/related;boundary=b\r\n\r\n",
          closeLike},
         {2, 2},
         500},
        {"200 without boundary never completes",
         {"HTTP/1.1 200 OK\r\nContent-Type: multipart/related\r\n\r\n", closeLike, closeLike},
         {0, 0, 0},
         200},
        {"unreadable status line ends the exchange on the next chunk",
         {"HTTP/x.y OK\r\n\r\n", "more"},
         {0, 2},
         0},
        {"status code beyond int", {"HTTP/1.1 99999999999 OK\r\n\r\n", "more"}, {0, 2}, 0},
        {"interim 100 then 404",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 No\r\n\r\n"},
         {2},
         404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_OrdoHttpParser parser;
        std::vector<int> results;
        for (const std::string &chunk : c.chunks)
            results.push_back(parser.Set(chunk.data(), chunk.size()));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(parser.status(), c.status);
        EXPECT_EQ(parser.Parse(kOrdoHttpKindAdmin, kHost), 0u);
    }
    // On a fresh parser, a null pointer or a length of 0 counts as no input: neither progress nor
    // failure.
    C_OrdoHttpParser parser;
    EXPECT_EQ(parser.Set(nullptr, 5), 0);
    EXPECT_EQ(parser.Set("HTTP", 0), 0);
}

TEST(OrdoHttpReply, AReplyBeyondOneMebibyteIsAFailure) {
    const std::string reply = PythonReply("ok");
    const std::size_t closeAt = reply.rfind("\r\n--=_reply_boundary_7--");
    // Everything before the close delimiter, so the parser has the header and the packet but keeps
    // waiting for the end.
    const std::string head = reply.substr(0, closeAt);
    C_OrdoHttpParser parser;
    ASSERT_EQ(parser.Set(head.data(), head.size()), 0);
    // Header bytes count towards the cap as well: with a cap of 1048576 and a head of 800 bytes,
    // the filler is 1047776 bytes. A run of "x" cannot form a delimiter by accident.
    const std::string filler(kOrdoHttpMaxReceived - head.size(), 'x');
    ASSERT_EQ(parser.Set(filler.data(), filler.size()), 0) << "exactly the cap is still taken";
    const std::string rest = reply.substr(closeAt);
    // This chunk holds the close delimiter, yet passing the cap takes precedence over completing.
    // The repeated call shows that the failure is permanent.
    EXPECT_EQ(parser.Set(rest.data(), rest.size()), 2);
    EXPECT_EQ(parser.Set(rest.data(), rest.size()), 2);
    EXPECT_EQ(parser.Parse(kOrdoHttpKindAdmin, kHost), 0u);
}

}  // namespace
