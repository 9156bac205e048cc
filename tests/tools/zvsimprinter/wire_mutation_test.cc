// Each wire's rules held against changed copies of one valid exchange: the printer takes the
// exchange as a host writes it from the wire layouts, and refuses every copy with one field
// changed, naming the rule that field breaks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvsimprinter/wire_http.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"
#include "tools/zvsimprinter/wire_stream.h"

namespace {

using zv::base::UniqueFd;
using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::packet;
using zvsimtest::operator+;

using Exchange = std::vector<Bytes>;

// One changed copy: what it changes in the valid exchange, and the rule it must be refused by.
struct Mutation {
    // Shown with a failure to tell which copy it was.
    const char *what;
    // Edits a copy of the valid exchange in place. It has to alter something, which expect_rules
    // checks.
    std::function<void(Exchange &)> change;
    // A part of the refusal's reason, not the whole of it.
    const char *rule;
};

zvsim::Engine engine_with(const std::string &text) {
    std::string error;
    auto state = zvsim::parse_state(text, error);
    EXPECT_TRUE(state) << error;
    return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
}

// The refusal reasons, one per line, for a failure message.
std::string reasons(const zvsim::Engine &engine) {
    std::string out;
    for (const zvsim::Refusal &r : engine.refusals()) out += r.reason + "\n";
    return out;
}

// Feeds the valid exchange and each changed copy to a fresh printer through `feed`.
void expect_rules(const std::string &state, const Exchange &valid,
                  const std::vector<Mutation> &mutations,
                  const std::function<void(zvsim::Engine &, const Exchange &)> &feed) {
    {
        // The valid exchange runs first: were it refused, the refusals of the changed copies would
        // say nothing about the changed fields.
        SCOPED_TRACE("the valid exchange");
        zvsim::Engine engine = engine_with(state);
        feed(engine, valid);
        EXPECT_TRUE(engine.refusals().empty()) << reasons(engine);
    }
    for (const Mutation &m : mutations) {
        SCOPED_TRACE(m.what);
        Exchange changed = valid;
        m.change(changed);
        // Catches a change that does nothing, for example one that writes the value a byte already
        // has. Such a copy would be the valid exchange again.
        ASSERT_NE(changed, valid);
        // A new engine for every copy, so that neither refusals nor open channels carry over from
        // the one before.
        zvsim::Engine engine = engine_with(state);
        feed(engine, changed);
        // Exactly one refusal is expected, which is why the feed functions stop at the first step
        // that reports failure.
        ASSERT_EQ(engine.refusals().size(), 1u) << reasons(engine);
        EXPECT_NE(engine.refusals()[0].reason.find(m.rule), std::string::npos)
            << engine.refusals()[0].reason;
    }
}

// ---- The USB link ----

Bytes link_packet(uint8_t psid, const Bytes &data, uint8_t control = 0) {
    // The length counts the 6 header bytes: 4090 bytes of data give 4096, written high byte first
    // as 10 00. The changed copies reach into this layout by index: byte 1 is the socket (the
    // channel times 16), byte 4 the credit, byte 5 the control byte, and the data starts at 6.
    const std::size_t length = data.size() + 6;
    return Bytes{psid,
                 static_cast<uint8_t>(psid * 0x10),
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length),
                 1,
                 control} +
           data;
}

// Bytes 2 and 3 are the length, 8. Byte 7 is the revision that one of the copies changes.
const Bytes kInit = {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x08};

Bytes open_request(uint8_t psid) {
    // Travels on channel 0 and names the channel to open in its data. The six FF bytes sit at 9 to
    // 14 of the whole packet, so the copy that changes byte 11 hits one of them.
    return link_packet(
        0, {0x01, psid, static_cast<uint8_t>(psid * 0x10), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

const Bytes kEcho = packet(1, {});

// Init, the three channels opened, an Echo written in two packets on channel 2 (the end flag on
// the last), a reader's turn there, print data on channel 1, the keep-alive probe, the closes.
Exchange link_exchange() {
    // The changed copies address these steps by position: 0 is Init, 1 to 3 the opens, 4 and 5 the
    // two halves of the Echo, 6 the reader's turn, 7 the print data, 8 the probe, 9 and 10 the
    // closes. A step put in between shifts all later numbers.
    return {kInit,
            open_request(1),
            open_request(2),
            open_request(3),
            link_packet(2, Bytes(kEcho.begin(), kEcho.begin() + 11)),
            link_packet(2, Bytes(kEcho.begin() + 11, kEcho.end()), 2),
            link_packet(2, {}, 2),
            link_packet(1, Bytes(4090, 0x55)),
            link_packet(0, {0x0A, 0x10}),
            link_packet(0, {0x02, 0x02, 0x20}),
            link_packet(0, {0x02, 0x01, 0x10})};
}

void feed_link(zvsim::Engine &engine, const Exchange &exchange) {
    zvsim::Link link(engine);
    // Print data is dropped here, since the test is about the link's own rules.
    link.set_print_sink([](std::span<const uint8_t>) {});
    for (const Bytes &b : exchange) {
        // Once the link has refused a packet the rest is not sent, which keeps the count at one
        // refusal.
        if (!link.take(b)) break;
    }
}

TEST(WireRules, TheUsbLinkRefusesEveryChangedField) {
    // The size cases go one byte past a limit. The valid print packet is exactly 4096 bytes long,
    // and its copy with 4091 bytes of data comes to 4097.
    const std::vector<Mutation> mutations = {
        {"Init of another revision", [](Exchange &e) { e[0][7] = 0x09; }, "Init is not 00 08"},
        {"Open with a changed FF byte", [](Exchange &e) { e[2][11] = 0xFE; }, "where FF belongs"},
        {"credit byte 0", [](Exchange &e) { e[1][4] = 0; }, "credit byte 0"},
        {"control byte 2 on channel 0", [](Exchange &e) { e[8][5] = 2; },
         "control byte 2 on channel 0"},
        {"a control byte other than 0 and 2 on print data", [](Exchange &e) { e[7][5] = 4; },
         "control byte 4 on channel 1"},
        {"a control byte other than 0 and 2", [](Exchange &e) { e[4][5] = 1; },
         "control byte 1 on channel 2"},
        {"the end flag missing on a write's last packet", [](Exchange &e) { e[5][5] = 0; },
         "the end flag missing on the last packet of a write"},
        {"the end flag before the packet's end", [](Exchange &e) { e[4][5] = 2; },
         "the end flag before the end of the protocol packet"},
        {"a reader's turn without the end flag", [](Exchange &e) { e[6][5] = 0; },
         "header-only packet without the end flag"},
        {"a packet larger than the granted size",
         [](Exchange &e) { e[7] = link_packet(1, Bytes(4091, 0x55)); },
         "larger than the granted 4096"},
        {"a control transaction larger than 64 bytes",
         [](Exchange &e) {
             // 6 header bytes, the 2 of the probe and 57 zeros make 65, one more than the 64
             // granted on channel 0.
             e[8] = link_packet(0, Bytes{0x0A, 0x10} + Bytes(57, 0));
         },
         "larger than the granted 64"},
        {"two protocol packets merged in one link packet",
         [](Exchange &e) {
             e[4] = link_packet(2, kEcho + kEcho, 2);
             // The second half of the Echo was sent in the step before, so this step becomes a
             // plain reader's turn, which is valid by itself.
             e[5] = link_packet(2, {}, 2);
         },
         "more than one protocol packet in one write"},
        {"a write without the packet magic, its end never coming",
         [](Exchange &e) {
             // Neither packet has the end flag, so a printer that waited for the end of the write
             // before looking at it would not refuse anything here.
             e[4] = link_packet(2, Bytes(30, 0x41));
             e[5] = link_packet(2, Bytes(30, 0x41));
         },
         "wrong magic in a write on channel 2"},
        {"GetServiceName for an unknown socket", [](Exchange &e) { e[8][7] = 0x40; },
         "GetServiceName for unknown socket 64"},
        {"Open of a channel already open", [](Exchange &e) { e[3] = open_request(2); },
         "Open of channel 2, which is open"},
        {"a socket that is not the channel's", [](Exchange &e) { e[7][1] = 0x20; },
         "socket 32 on channel 1"},
    };
    expect_rules("", link_exchange(), mutations, feed_link);
}

// ---- Control requests, on the stream wire (the serial line's and the raw port's framing) ----

// A Get2 of object 601's attribute 1, on the reply limit the protocol client gives.
Bytes get2(uint16_t number) {
    // After the 20-byte header the reply limit takes bytes 20 and 21, two single bytes follow, and
    // the object count is at 24 and 25. The copy with an object count of 9 sets byte 25.
    return packet(102, be({{492, 2}, {0, 1}, {0, 1}, {1, 2}, {601, 4}, {1, 2}, {1, 2}}), 0x04,
                  number);
}

// A ListObjects2 of class 201 whose replies hold one object each (reply limit 20).
Bytes list_objects(uint16_t number, uint16_t key, uint8_t mode) {
    // In the whole packet the key is at bytes 20 and 21, the reply limit at 22 and 23, and the
    // mode at 24. The changed copies set bytes 21 and 24 directly.
    return packet(114, be({{key, 2}, {20, 2}, {mode, 1}, {201, 2}, {0, 1}, {0, 4}, {0, 4}, {0, 2}}),
                  0x04, number);
}

void feed_stream(zvsim::Engine &engine, const Exchange &exchange) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The host end is not read but has to stay open, or the session would be writing its replies
    // to a closed peer. The replies wait in the socket's buffer, which is enough for the few small
    // ones here.
    UniqueFd host(pair[0]), printer(pair[1]);
    zvsim::StreamSession session(engine, printer.get());
    for (const Bytes &b : exchange) {
        if (!session.take(b)) break;
    }
}

TEST(WireRules, ControlRequestsKeepTheirSizeHeaderAndListRules) {
    // Three objects at one per reply leave the list unfinished after two pages, so the
    // continuation at key 1 and the early end at key 2 both still have a list to act on.
    const std::string state =
        "object 3001 class 201\nobject 3002 class 201\nobject 3003 class 201\n";
    // The list starts at key 0, goes on at the key the first page handed out, and ends early.
    const Exchange valid = {packet(1, Bytes(472, 0x41), 0x04, 1), get2(2), list_objects(3, 0, 1),
                            list_objects(4, 1, 3), list_objects(5, 2, 4)};
    // Limits and fields are hit by exact numbers: 20 header bytes and 493 of body make 513, one
    // over 512. Byte 7 is the low byte of the request number, and byte 19, the header's last, is
    // the status.
    const std::vector<Mutation> mutations = {
        {"a request over 512 bytes", [](Exchange &e) { e[0] = packet(1, Bytes(493, 0x41)); },
         "request of 513 bytes, larger than 512"},
        {"request number 0", [](Exchange &e) { e[0][7] = 0; }, "request number 0"},
        {"a status in a request", [](Exchange &e) { e[1][19] = 1; }, "request status 1"},
        {"a list mode that does not exist", [](Exchange &e) { e[2][24] = 2; }, "list mode 2"},
        {"a list started at a key", [](Exchange &e) { e[2][21] = 1; },
         "list start (mode 1) with key 1"},
        {"a list continued at key 0", [](Exchange &e) { e[3][21] = 0; },
         "list continuation (mode 3) at key 0"},
        {"a body longer than its operation's layout",
         [](Exchange &e) {
             // The same request with one zero byte more at its end. It is built anew, so the
             // header is made for the longer body and the operation's layout is the rule that
             // breaks.
             e[1] = packet(102,
                           be({{492, 2}, {0, 1}, {0, 1}, {1, 2}, {601, 4}, {1, 2}, {1, 2}, {0, 1}}),
                           0x04, 2);
         },
         "bytes left over after the body"},
        {"an object count past the body", [](Exchange &e) { e[1][25] = 9; },
         "objects count 9 runs past the body"},
    };
    expect_rules(state, valid, mutations, feed_stream);
}

// ---- The web service ----

// The pieces of one POST as the host builds it; a changed copy changes one of them.
struct Post {
    // The defaults give a valid request, and a field left empty drops its piece from the text.
    std::string request_line = "POST /ordo-brnt HTTP/1.1";
    std::string host = "printer.test";
    // Goes into the boundary, the content id and the reference together, so a malformed id stays
    // consistent in all of them and breaks only the rule on its form.
    std::string id = "20240101_093000_1804289383";
    std::string content_type_lead = "Multipart/Related;boundary=";
    // A whole header line with its line break. It makes four header lines out of the valid three.
    std::string extra_header;
    // Ends with the blank line that closes the part's headers; a replacement has to bring that
    // blank line too.
    std::string soap_headers =
        "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/soap+xml\"\r\n"
        "Content-Transfer-Encoding: binary\r\nContent-ID: <soap@soap>\r\n\r\n";
    std::string binary_type = "application/octet-stream";
    std::string declaration = "<?xml version=\"1.0\"?>\n";
    std::string envelope_attributes =
        " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
    std::string header_element = "<SOAP-ENV:Header/>";
    std::string href_id;  // the reference's content id when it differs from the packet's
    std::string ns_host;  // the protocol namespace's host when it differs
    // Two Echo packets put here make the 40 bytes named in the last rule of the test below.
    Bytes packet = kEcho;

    std::string bytes() const {
        // Everything is put together from the fields on each call, so a changed field reaches
        // every place that uses it.
        const std::string boundary = "__MIME_boundary" + id + "__";
        const std::string line = "\r\n--" + boundary + "\r\n";
        const std::string cid = id + "@body";
        const std::string soap =
            declaration +
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"" +
            envelope_attributes + " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" " +
            "xmlns:ordo=\"http://" + (ns_host.empty() ? host : ns_host) + "/ordo-brnt/admin\">" +
            header_element +
            "<SOAP-ENV:Body><ordo:OrdoMessage><ordo:OrdoData><xop:Include href=\"cid:" +
            (href_id.empty() ? cid : href_id) +
            "\"/></ordo:OrdoData></ordo:OrdoMessage></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
        std::string body = line + soap_headers + soap + line + "Content-Type: " + binary_type +
                           "\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <" + cid +
                           ">\r\n\r\n";
        body.append(packet.begin(), packet.end());
        body += "\r\n--" + boundary + "--";
        // Content-Length is taken from the body as changed. A shorter or longer piece therefore
        // does not also break the length rule, and the refusal names the field that was meant.
        return request_line + "\r\nHost: " + host + "\r\n" + extra_header +
               "Content-Type: " + content_type_lead + boundary +
               ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/"
               "soap+xml\"\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
};

void expect_http_rules(
    const std::vector<std::pair<const char *, std::function<void(Post &)>>> &cases,
    const std::vector<const char *> &rules) {
    // A web-service exchange is a single step that holds the whole request, so e[0] below is all
    // of it.
    auto exchange = [](const Post &post) {
        const std::string text = post.bytes();
        return Exchange{Bytes(text.begin(), text.end())};
    };
    std::vector<Mutation> mutations;
    // Cases and rules are matched by position. The two lists must have the same length and order,
    // and a new case needs its rule at the same place.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Post changed;
        cases[i].second(changed);
        const Bytes bytes = exchange(changed)[0];
        // The bytes are captured by value, because the mutation runs after this loop has ended and
        // its local variables are gone. The change replaces the whole request instead of editing
        // single bytes.
        mutations.push_back({cases[i].first, [bytes](Exchange &e) { e[0] = bytes; }, rules[i]});
    }
    expect_rules("", exchange(Post{}), mutations, [](zvsim::Engine &engine, const Exchange &e) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        UniqueFd host(pair[0]), printer(pair[1]);
        std::thread serve([&] {
            // serve_http does not have to close the descriptor, which belongs to the UniqueFd
            // outside. The shutdown after it gives the host its end of stream, so the read loop
            // below can finish.
            zvsim::serve_http(engine, printer.get());
            ::shutdown(printer.get(), SHUT_RDWR);
        });
        zv::base::WriteAll(host.get(), e[0].data(), e[0].size());
        char sink[4096];
        // The answer itself is thrown away; reading to the end keeps the printer from blocking on
        // a full buffer.
        while (zv::base::ReadOnce(host.get(), sink, sizeof(sink)) > 0) {}
        // The thread uses the engine and the descriptor by reference, so it must be done before
        // this scope ends and before the refusals are read.
        serve.join();
    });
}

TEST(WireRules, TheWebServiceRefusesEveryChangedField) {
    // Each case changes one piece of the request, and the second list gives its rule at the same
    // position.
    expect_http_rules(
        {
            {"another HTTP version", [](Post &p) { p.request_line = "POST /ordo-brnt HTTP/1.0"; }},
            {"an extra header", [](Post &p) { p.extra_header = "Connection: close\r\n"; }},
            {"a changed header",
             [](Post &p) { p.content_type_lead = "multipart/related; boundary="; }},
            {"a message id without its date", [](Post &p) { p.id = "_1804289383"; }},
            {"a binary part of another type",
             [](Post &p) { p.binary_type = "application/xop+xml"; }},
            {"the SOAP part's headers changed",
             [](Post &p) {
                 p.soap_headers =
                     "Content-Type: application/xop+xml\r\nContent-Transfer-Encoding: "
                     "binary\r\nContent-ID: <soap@soap>\r\n\r\n";
             }},
            {"no XML declaration", [](Post &p) { p.declaration.clear(); }},
            {"the SOAP Header missing", [](Post &p) { p.header_element.clear(); }},
            {"the encodingStyle missing", [](Post &p) { p.envelope_attributes.clear(); }},
            {"the XOP reference to another part", [](Post &p) { p.href_id = "other@body"; }},
            {"another printer's namespace", [](Post &p) { p.ns_host = "other.test"; }},
            {"two packets in one binary part", [](Post &p) { p.packet = kEcho + kEcho; }},
        },
        {"not a POST of /ordo-brnt", "header of 4 lines", "Content-Type is not",
         "message id _1804289383 is not", "the binary part's headers are not",
         "the SOAP part does not open the body", "not a serialised document",
         "does not hold a Header and then a Body", "without its encodingStyle",
         "XOP Include does not refer", "no OrdoMessage in this printer's namespace",
         "binary part of 40 bytes is not one protocol packet of 20"});
}

// ---- The backend relay ----

Bytes relay_request(uint32_t type, uint32_t handle, uint32_t a, uint32_t b, const Bytes &text,
                    const Bytes &data, uint32_t extra) {
    // A request is 16 fixed bytes and nine 32-bit words, 52 bytes in all, followed by the text,
    // the data and the extra bytes. By offset the words are: total size at 16, type at 20, a zero
    // at 24, handle at 28, a at 32, b at 36, then the sizes of text, data and extra at 40, 44 and
    // 48.
    Bytes r = {'d', 'B', 'M', 'p', 'M', '`', 'o', 'b', 'E', 'D', '|', '~', '|', '#', '#', '#'};
    auto word = [&](uint32_t v) {
        // Low byte first, unlike the big-endian control packets that some of these requests carry
        // as data.
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The total includes the extra bytes, which are appended as zeros. An Echo read, for example,
    // has no text or data and asks for 21, so its size is 73.
    word(static_cast<uint32_t>(52 + text.size() + data.size() + extra));
    word(type);
    word(0);
    word(handle);
    word(a);
    word(b);
    word(static_cast<uint32_t>(text.size()));
    word(static_cast<uint32_t>(data.size()));
    word(extra);
    return r + text + data + Bytes(extra, 0);
}

// A socket relay request as another process's client sends it (host byte order): a read of 20
// bytes on the control channel, time-out 3 seconds.
Bytes sock_header(uint32_t count, uint32_t result, uint32_t channel = 1) {
    // 4 fixed bytes and five words make a header of 24 bytes. In a reply the same header comes
    // back with its result filled in, followed by the bytes that were read.
    Bytes h = {1, 0, 0, 0};
    for (uint32_t v : {channel, 30u, 0u, count, result}) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return h;
}

void feed_relay(zvsim::Engine &engine, const Exchange &exchange) {
    zvsim::RelayOptions options;
    // One socket request is pending in the relay from the start. The kind 11 request in the
    // exchange answers it, so its header has to repeat this one.
    options.sock_requests = {sock_header(20, 0)};
    zvsim::Relay relay(engine, std::move(options));
    for (const Bytes &b : exchange) {
        // The link is drained after every request that was taken, and a failure of either call
        // ends the exchange, so later steps add no further refusals.
        if (!relay.take(b) || !relay.drain_link()) break;
    }
}

TEST(WireRules, TheBackendRelayRefusesEveryChangedField) {
    const Bytes address = zvsimtest::text("usb://Zorvan/P");
    // The changed copies use these positions: 0 to 5 are the USB family, 6 to 10 the raw kinds, 11
    // to 13 the web service and 14 the notification. Later steps build on earlier ones, as with
    // the handle 1 that follows a create.
    const Exchange valid = {
        // The USB family on the control channel.
        relay_request(0x10001, 0, 0, 0, address, {}, 0),
        relay_request(0x10002, 1, 1, 100, {}, {}, 0),
        relay_request(0x10003, 1, 1, 100, {}, kEcho, 0),
        relay_request(0x10004, 1, 1, 100, {}, {}, 21),
        relay_request(0x10005, 1, 1, 0, {}, {}, 0),
        relay_request(0x10006, 1, 0, 0, {}, {}, 0),
        // The USB port's raw kinds: the link's Init and its answer, the socket relay's start,
        // the port's close.
        relay_request(3, 0, 1, 100, {}, kInit, 0),
        relay_request(4, 0, 1, 100, {}, {}, 9),
        relay_request(9, 0, 0, 0, {}, {}, 0),
        relay_request(11, 0, 0, 0, {}, sock_header(20, 0) + Bytes(20, 0x33), 0),
        relay_request(10, 0, 0, 0, {}, {}, 0),
        // The web-service family and a notification.
        relay_request(0x101, 0, 0, 0, zvsimtest::text("192.0.2.1"), {}, 0),
        relay_request(0x103, 1, 2, 100, zvsimtest::text("192.0.2.1"), kEcho, 0),
        relay_request(0x106, 1, 0, 0, {}, {}, 0),
        relay_request(0x20C, 0, 1, 2, zvsimtest::text("42"), {1, 2}, 0),
    };
    // Most copies rebuild a request with one argument changed, so its size words stay right and
    // the rule under test is the one that breaks. Two of them set a single byte instead: byte 24
    // is the zero word, and 52 + 4 is the credit byte of the Init carried as data.
    const std::vector<Mutation> mutations = {
        {"the word after the type not zero", [](Exchange &e) { e[1][24] = 1; }, "word 24 is 1"},
        {"a create without its address",
         [](Exchange &e) { e[0] = relay_request(0x10001, 0, 0, 0, {}, {}, 0); }, "no text"},
        {"a USB write of two packets",
         [](Exchange &e) { e[2] = relay_request(0x10003, 1, 1, 100, {}, kEcho + kEcho, 0); },
         "data of 40 bytes is not one protocol packet"},
        {"a read without its wanted count",
         [](Exchange &e) { e[3] = relay_request(0x10004, 1, 1, 100, {}, {}, 0); },
         "no wanted count"},
        {"a close that carries data",
         [](Exchange &e) { e[4] = relay_request(0x10005, 1, 1, 0, {}, {7}, 0); },
         "data of 1 bytes"},
        {"a raw write with another time-out",
         [](Exchange &e) { e[6] = relay_request(3, 0, 1, 50, {}, kInit, 0); },
         "raw write with a=1 b=50"},
        {"a raw read on another channel",
         [](Exchange &e) { e[7] = relay_request(4, 0, 2, 100, {}, {}, 9); }, "raw read with a=2"},
        {"a raw kind with a handle",
         [](Exchange &e) { e[8] = relay_request(9, 1, 0, 0, {}, {}, 0); }, "handle 1"},
        {"the port's close with arguments",
         [](Exchange &e) { e[10] = relay_request(10, 0, 1, 0, {}, {}, 0); },
         "kind 10 with a=1 b=0"},
        {"a web-service write without the printer's address",
         [](Exchange &e) { e[12] = relay_request(0x103, 1, 2, 100, {}, kEcho, 0); }, "no text"},
        {"a notification whose number is not decimal",
         [](Exchange &e) {
             // The text keeps its length of two characters, and just the second one is no digit.
             e[14] = relay_request(0x20C, 0, 1, 2, zvsimtest::text("4x"), {1, 2}, 0);
         },
         "notification number is not decimal"},
        {"a socket reply that changes its request's channel",
         [](Exchange &e) {
             // The pending request is for channel 1. With channel 2 in its header the reply
             // matches no request, though its size is right.
             e[9] = relay_request(11, 0, 0, 0, {}, sock_header(20, 0, 2) + Bytes(20, 0x33), 0);
         },
         "kind 11 reply that repeats no pending socket request's header"},
        {"a failed socket read whose reply carries bytes",
         [](Exchange &e) {
             // A result other than 0 marks a failed read, whose reply is the 24-byte header alone.
             // The 20 bytes after it make the 44 that the rule names.
             e[9] = relay_request(11, 0, 0, 0, {}, sock_header(20, 110) + Bytes(20, 0x33), 0);
         },
         "socket reply 1 of 44 bytes, not 24"},
        {"raw link bytes that break the link", [](Exchange &e) { e[6][52 + 4] = 0; },
         "link: credit byte 0"},
    };
    expect_rules("", valid, mutations, feed_relay);
}

}  // namespace
