/*
 * Takes one HTTP POST from a connected socket, unwraps the request packet in it, runs it through
 * an engine Channel and sends the reply back in the same multipart form. The checks go from the
 * outside in: header, length, boundary, part headers, SOAP document, packet size. The first one
 * that fails is recorded in the engine and ends the exchange with nothing written to the socket.
 * Fault rules are matched by the exchange number taken at the start and act once the request has
 * passed the checks. The last two functions prepare a listening socket and a private network.
 */
#include "tools/zvsimprinter/wire_http.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>
#include <string_view>

#include "base/child_process.h"
#include "base/io.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zvsim {
namespace {

// These views cover whole string literals, so data() is null-terminated; check_soap relies on that
// when it passes kSoapEnvelope to libxml2 as a C string.
constexpr std::string_view kXopNamespace = "http://www.w3.org/2004/08/xop/include";
constexpr std::string_view kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";
// Matched byte for byte after the first boundary line. The closing blank line is part of it, so
// the SOAP document starts right behind it.
constexpr const char *kSoapPartHeaders =
    "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/soap+xml\"\r\n"
    "Content-Transfer-Encoding: binary\r\nContent-ID: <soap@soap>\r\n\r\n";
constexpr std::size_t kLargestHeader = 16384;
// 1 MiB, tested against the announced length before the body is awaited. It also keeps the SOAP
// size well inside the int that libxml2 takes.
constexpr std::size_t kLargestBody = 1u << 20;
constexpr std::size_t kLargestHost = 255;
constexpr const char *kReplyBoundary = "__MIME_boundary_zvsimprinter__";
constexpr const char *kReplyContentId = "reply@body";

// Needed because the namespace in the answer contains the Host value as the client sent it, and it
// lands inside a double-quoted attribute. Working on single input characters keeps the ampersand
// of a fresh entity from being escaped again: a&b becomes a&amp;b.
std::string escape_xml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The element children of a node, in order.
std::vector<const xmlNode *> element_children(const xmlNode *parent) {
    std::vector<const xmlNode *> out;
    // A null parent gives an empty list; check_soap depends on this, since it lists the envelope's
    // children before it knows there is an envelope. Text and comments between elements are
    // skipped.
    for (const xmlNode *n = parent == nullptr ? nullptr : parent->children; n != nullptr;
         n = n->next) {
        if (n->type == XML_ELEMENT_NODE) out.push_back(n);
    }
    return out;
}

// Compares the namespace URI and not the prefix, so the host may pick its own prefix. A null node
// or one without a namespace does not match.
bool is_element(const xmlNode *n, std::string_view name, std::string_view ns) {
    return n != nullptr && name == reinterpret_cast<const char *>(n->name) && n->ns != nullptr &&
           ns == reinterpret_cast<const char *>(n->ns->href);
}

// Whether `node` declares `prefix` for `uri` itself.
bool declares(const xmlNode *node, std::string_view prefix, std::string_view uri) {
    // nsDef holds the declarations written on this node alone, so one inherited from an ancestor
    // does not count. A default declaration has a null prefix and is passed over.
    for (const xmlNs *ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->prefix != nullptr && prefix == reinterpret_cast<const char *>(ns->prefix) &&
            ns->href != nullptr && uri == reinterpret_cast<const char *>(ns->href))
            return true;
    }
    return false;
}

// The one element child of `parent`, which must be `name` in `ns`; null with `why` otherwise.
const xmlNode *only_child(const xmlNode *parent, std::string_view name, std::string_view ns,
                          std::string &why) {
    // The parent must not be null, because its name goes into the message. On success `why` stays
    // as it was; the returned node belongs to the document and dies with it.
    const std::vector<const xmlNode *> children = element_children(parent);
    if (children.size() != 1 || !is_element(children[0], name, ns)) {
        why = "SOAP " + std::string(reinterpret_cast<const char *>(parent->name)) +
              " does not hold exactly one " + std::string(name);
        return nullptr;
    }
    return children[0];
}

// Checks the SOAP part as the host builds it: the envelope with its encoding style and the XOP
// prefix, an empty Header, then a Body whose message, in one of this printer's two namespaces,
// holds one XOP Include of `cid`. Says which namespace it used; empty, or why it is refused.
std::string check_soap(const std::string &soap, const std::string &admin,
                       const std::string &resource, const std::string &cid, bool &is_resource) {
    // NONET stops the parser from fetching anything over the network, and the other two flags keep
    // libxml2 from printing its own messages, as the reason is returned to the caller instead.
    xmlDocPtr doc = xmlReadMemory(soap.data(), static_cast<int>(soap.size()), "soap.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return "SOAP part is not well-formed XML";
    std::string why;
    const xmlNode *envelope = xmlDocGetRootElement(doc);
    // libxml2 returns an allocated copy here. That is why the checks below set `why` and fall
    // through to the common end instead of returning early.
    xmlChar *style =
        envelope == nullptr
            ? nullptr
            : xmlGetNsProp(envelope, reinterpret_cast<const xmlChar *>("encodingStyle"),
                           reinterpret_cast<const xmlChar *>(kSoapEnvelope.data()));
    const std::vector<const xmlNode *> parts = element_children(envelope);
    // The order matters: a null envelope fails this first test, so the later branches may use it.
    // The first failed test gives the reason.
    if (!is_element(envelope, "Envelope", kSoapEnvelope)) {
        why = "SOAP root is not the envelope";
    } else if (style == nullptr || kSoapEncoding != reinterpret_cast<const char *>(style)) {
        why = "SOAP envelope without its encodingStyle";
    } else if (!declares(envelope, "xop", kXopNamespace)) {
        why = "SOAP envelope does not declare the xop prefix";
    } else if (parts.size() != 2 || !is_element(parts[0], "Header", kSoapEnvelope) ||
               !is_element(parts[1], "Body", kSoapEnvelope)) {
        why = "SOAP envelope does not hold a Header and then a Body";
    } else if (parts[0]->children != nullptr) {
        // Stricter than the element lists: even a line break between the Header tags makes a text
        // child and is refused.
        why = "SOAP Header is not empty";
    } else {
        const std::vector<const xmlNode *> messages = element_children(parts[1]);
        // The first message decides the namespace. Anything that is not the resource one is then
        // held to the admin one, so a foreign namespace fails in only_child. The flag means
        // something only when the function returns an empty string.
        is_resource = !messages.empty() && is_element(messages[0], "OrdoMessage", resource);
        const std::string &ns = is_resource ? resource : admin;
        const xmlNode *message = only_child(parts[1], "OrdoMessage", ns, why);
        // Replaces the general reason when a lone message has the right name but a foreign
        // namespace, so the log points at the namespace and not at the number of children.
        if (message == nullptr && messages.size() == 1 &&
            std::string_view("OrdoMessage") == reinterpret_cast<const char *>(messages[0]->name))
            why = "no OrdoMessage in this printer's namespace";
        // A null passes down the chain without another lookup, so `why` keeps the first failure.
        const xmlNode *data =
            message == nullptr ? nullptr : only_child(message, "OrdoData", ns, why);
        const xmlNode *include =
            data == nullptr ? nullptr : only_child(data, "Include", kXopNamespace, why);
        xmlChar *href = include == nullptr
                            ? nullptr
                            : xmlGetProp(include, reinterpret_cast<const xmlChar *>("href"));
        if (include != nullptr &&
            (href == nullptr || "cid:" + cid != reinterpret_cast<const char *>(href)))
            why = "XOP Include does not refer to cid:" + cid;
        xmlFree(href);
    }
    // Freed last, since the node pointers above point into the document; `why` owns its text and
    // outlives it.
    xmlFree(style);
    xmlFreeDoc(doc);
    return why;
}

// Whether `id` is a message id: the date, the time and a number, "YYYYMMDD_HHMMSS_N".
bool is_message_id(std::string_view id) {
    // An empty run is not a number, so an id that ends right after its second underscore is
    // refused. The shortest id has 8 + 1 + 6 + 1 + 1 = 17 characters.
    auto digits = [](std::string_view t) {
        return !t.empty() &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (id.size() < 17 || id[8] != '_' || id[15] != '_' || !digits(id.substr(0, 8)) ||
        !digits(id.substr(9, 6)) || !digits(id.substr(16)))
        return false;
    // Reads two digits as a number, which holds only after the digit test above. Month and day sit
    // at 4 and 6, the time at 9, 11 and 13. The time 235960 passes, as second 60 allows for a leap
    // second; the day is not compared with the month's length, so day 31 of month 02 passes too.
    auto at = [&](std::size_t i) { return (id[i] - '0') * 10 + (id[i + 1] - '0'); };
    return at(4) >= 1 && at(4) <= 12 && at(6) >= 1 && at(6) <= 31 && at(9) <= 23 && at(11) <= 59 &&
           at(13) <= 60;
}

// The HTTP header the host sends, line by line: the request line, then exactly Host,
// Content-Type and Content-Length. Fills their values; empty, or why it is refused.
std::string check_header(const std::string &header, std::string &host, std::string &boundary,
                         std::string &length) {
    std::vector<std::string> lines;
    // The caller passes the header without its final blank line, so the last line has no line end
    // and closes the loop. There is at least one line, even for an empty header.
    for (std::size_t at = 0;;) {
        const std::size_t end = header.find("\r\n", at);
        lines.push_back(header.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    if (lines.empty() || lines[0] != "POST /ordo-brnt HTTP/1.1") return "not a POST of /ordo-brnt";
    const char *const names[] = {"Host: ", "Content-Type: ", "Content-Length: "};
    if (lines.size() != 4)
        return "header of " + std::to_string(lines.size() - 1) +
               " lines, not Host, Content-Type and Content-Length";
    // Names must match in case, order and the single space after the colon. The message drops
    // those last two characters, giving "Content-Type" and not "Content-Type: ".
    for (std::size_t i = 0; i < 3; ++i) {
        if (lines[i + 1].rfind(names[i], 0) != 0)
            return "header line " + std::to_string(i + 1) + " is not " +
                   std::string(names[i], std::strlen(names[i]) - 2);
    }
    // 6 here, and 14 and 16 below, are the lengths of the three names with their colon and space.
    host = lines[1].substr(6);
    if (host.empty() || host.size() > kLargestHost) return "no usable Host";
    const std::string type = lines[2].substr(14);
    const std::string lead = "Multipart/Related;boundary=";
    const std::string tail =
        ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/soap+xml\"";
    // The size test keeps lead and tail from overlapping, without which the subtraction for the
    // boundary could wrap. An empty boundary gets through here and is refused by the caller.
    if (type.rfind(lead, 0) != 0 || type.size() < lead.size() + tail.size() ||
        type.compare(type.size() - tail.size(), tail.size(), tail) != 0)
        return "Content-Type is not a SOAP message with XOP parts";
    boundary = type.substr(lead.size(), type.size() - lead.size() - tail.size());
    length = lines[3].substr(16);
    return "";
}

// With `dribble` the bytes go out in separate one-byte writes, so the host has to cope with an
// answer in fragments. The first failed write ends it.
bool send(int fd, std::string_view bytes, bool dribble) {
    if (!dribble) return zv::base::WriteAll(fd, bytes);
    for (char c : bytes) {
        if (!zv::base::WriteAll(fd, std::string_view(&c, 1))) return false;
    }
    return true;
}

// Builds the body first, because Content-Length needs its size. That size includes the line end
// before the first boundary and the close delimiter, the same framing serve_http demands of a
// request. The packet bytes go in raw, zeros included.
std::string answer(const std::string &ns, const Bytes &packet) {
    const std::string line = std::string("\r\n--") + kReplyBoundary + "\r\n";
    const std::string soap =
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xop=\"" +
        std::string(kXopNamespace) + "\" xmlns:ordo=\"" + escape_xml(ns) +
        "\"><SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessageResponse><ordo:OrdoData>"
        "<xop:Include href=\"cid:" +
        kReplyContentId +
        "\"/></ordo:OrdoData></ordo:OrdoMessageResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    std::string body = line +
                       "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/"
                       "soap+xml\"\r\nContent-Transfer-Encoding: binary\r\nContent-ID: "
                       "<soap@soap>\r\n\r\n" +
                       soap + line +
                       "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
                       "binary\r\nContent-ID: <" +
                       kReplyContentId + ">\r\n\r\n";
    body.append(packet.begin(), packet.end());
    body += std::string("\r\n--") + kReplyBoundary + "--";
    return "HTTP/1.1 200 OK\r\nContent-Type: Multipart/Related;boundary=" +
           std::string(kReplyBoundary) +
           ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/"
           "soap+xml\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

void serve_http(Engine &engine, int fd) {
    // Taken before anything is read; the fault lookups below all use this one number.
    const std::size_t nth = engine.begin_http();
    auto due = [&](FaultKind kind) { return engine.due(kind, nth); };
    // Only records the reason. Callers must return at once, and the host then sees the connection
    // end without an HTTP status.
    auto refuse = [&](std::string why) { engine.refuse({-1, "http: " + std::move(why), 0}); };
    // The request: a header block, then Content-Length bytes.
    std::string in;
    std::size_t header_end = std::string::npos;
    char buffer[16384];
    // The search covers everything read so far, so a blank line split over two reads is still
    // found. The last read may already hold the start of the body.
    while ((header_end = in.find("\r\n\r\n")) == std::string::npos) {
        if (in.size() > kLargestHeader)
            return refuse("header longer than " + std::to_string(kLargestHeader));
        const ssize_t n = zv::base::ReadOnce(fd, buffer, sizeof(buffer));
        // A connection that ends before its header is complete is dropped without a refusal,
        // unlike one that ends inside the body.
        if (n <= 0) return;
        in.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string header = in.substr(0, header_end);
    std::string host, boundary, length_text;
    if (std::string why = check_header(header, host, boundary, length_text); !why.empty())
        return refuse(why);
    char *end = nullptr;
    // Parsing stops at the first character that is not a digit, so "12x" leaves `end` on the x and
    // is refused. A number too large for the type becomes its maximum and fails the size limit.
    const unsigned long long length = std::strtoull(length_text.c_str(), &end, 10);
    if (*end != '\0' || length_text.empty() || length > kLargestBody)
        return refuse("Content-Length " + length_text);
    std::string body = in.substr(header_end + 4);
    while (body.size() < length) {
        const ssize_t n = zv::base::ReadOnce(fd, buffer, sizeof(buffer));
        if (n <= 0) return refuse("body shorter than its Content-Length");
        body.append(buffer, static_cast<std::size_t>(n));
    }
    // Reads take whatever has arrived, so bytes behind the body show up here: 103 bytes for a
    // length of 100 are refused and not kept for another request.
    if (body.size() != length) return refuse("more bytes than the Content-Length");
    // The boundary carries the message id, and the packet's content id is made from it.
    const std::string prefix = "__MIME_boundary", suffix = "__";
    // The size test stops the closing underscores from being counted inside the prefix. A boundary
    // of just prefix and suffix yields an empty id, which the next check refuses.
    if (boundary.size() < prefix.size() + suffix.size() || boundary.rfind(prefix, 0) != 0 ||
        boundary.compare(boundary.size() - suffix.size(), suffix.size(), suffix) != 0)
        return refuse("boundary " + boundary + " is not made of a message id");
    const std::string id =
        boundary.substr(prefix.size(), boundary.size() - prefix.size() - suffix.size());
    if (!is_message_id(id)) return refuse("message id " + id + " is not date_time_number");
    // The body: the SOAP part, then the binary part with the packet, and the close delimiter.
    const std::string line = "\r\n--" + boundary + "\r\n";
    const std::string soap_head = line + kSoapPartHeaders;
    const std::string cid = id + "@body";
    const std::string binary_head = line +
                                    "Content-Type: application/octet-stream\r\n"
                                    "Content-Transfer-Encoding: binary\r\nContent-ID: <" +
                                    cid + ">\r\n\r\n";
    const std::string close = "\r\n--" + boundary + "--";
    if (body.rfind(soap_head, 0) != 0) return refuse("the SOAP part does not open the body");
    // Starts behind the SOAP headers so that the opening delimiter is not found again.
    const std::size_t second = body.find(line, soap_head.size());
    if (second == std::string::npos) return refuse("no second part");
    if (body.compare(second, binary_head.size(), binary_head) != 0)
        return refuse("the binary part's headers are not those of the packet " + cid);
    const std::size_t packet_at = second + binary_head.size();
    // The close delimiter is looked for at the very end of the body, so the packet may contain
    // bytes that look like a delimiter. The size test keeps it from overlapping the part's
    // headers.
    if (body.size() < packet_at + close.size() ||
        body.compare(body.size() - close.size(), close.size(), close) != 0)
        return refuse("the body does not end with its close delimiter");
    const std::string soap = body.substr(soap_head.size(), second - soap_head.size());
    const std::string packet = body.substr(packet_at, body.size() - close.size() - packet_at);
    // The SOAP document as the host serialises it: the declaration, the envelope, a line end.
    const std::string declaration = "<?xml version=\"1.0\"?>\n";
    if (soap.rfind(declaration, 0) != 0 || soap.empty() || soap.back() != '\n')
        return refuse("the SOAP part is not a serialised document");
    // Both namespaces are built from the Host line, so the SOAP message must name the same host as
    // the HTTP header.
    const std::string admin = "http://" + host + "/ordo-brnt/admin";
    const std::string resource = "http://" + host + "/ordo-brnt/resource";
    bool is_resource = false;
    if (std::string why = check_soap(soap, admin, resource, cid, is_resource); !why.empty())
        return refuse(why);
    const std::span<const uint8_t> packet_bytes(reinterpret_cast<const uint8_t *>(packet.data()),
                                                packet.size());
    // Equality refuses both a packet cut short and bytes trailing behind it.
    const std::size_t announced = zvjobdump::announced_packet_size(packet_bytes);
    if (announced != packet.size())
        return refuse("binary part of " + std::to_string(packet.size()) +
                      " bytes is not one protocol packet" +
                      (announced != 0 ? " of " + std::to_string(announced) : std::string()));
    engine.note("http: exchange " + std::to_string(nth) + (is_resource ? " resource" : " admin"));

    // These two faults come before the Channel sees the packet, so the request has no effect. The
    // interim and status faults come after the write, so there the request has been carried out
    // even if the host gets an error.
    if (due(FaultKind::http_early_close)) return engine.note("http: early close");
    if (due(FaultKind::http_silence)) {
        engine.note("http: silence");
        // Discards input to keep the socket open until the host closes it or the read fails.
        while (zv::base::ReadOnce(fd, buffer, sizeof(buffer)) > 0) {}
        return;
    }
    Channel channel(engine, is_resource ? kResourceChannel : kControlChannel);
    channel.write(packet_bytes);
    if (channel.closed()) return;
    // Takes the whole pending reply at once, as an HTTP body is not split into link-sized packets.
    Bytes reply(channel.pending());
    channel.read(reply);
    const bool dribble = due(FaultKind::http_dribble) != nullptr;
    // Can fire together with the status fault below: the host then gets the 100 first and the
    // refusal after it.
    if (due(FaultKind::http_interim) && !send(fd, "HTTP/1.1 100 Continue\r\n\r\n", dribble)) return;
    if (const Fault *f = due(FaultKind::http_status)) {
        send(fd, "HTTP/1.1 " + std::to_string(f->status) + " Refused\r\nContent-Length: 0\r\n\r\n",
             dribble);
        return;
    }
    send(fd, answer(is_resource ? resource : admin, reply), dribble);
}

zv::base::UniqueFd listen_tcp(int port, std::string &error) {
    zv::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The first failing call ends the chain, so errno belongs to it. SO_REUSEADDR must be set
    // before bind to let a restarted printer take a port whose old connections still linger. The
    // cast above keeps 16 bits, so the caller must pass a valid port: 65616 would become 80.
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(fd.get(), 8) != 0) {
        error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

bool enter_private_network(std::string &error) {
    // Sockets opened earlier stay in the old network, so this has to run before listen_tcp. The
    // kernel demands administrative rights for it.
    if (::unshare(CLONE_NEWNET) != 0) {
        error = std::string("private network: ") + std::strerror(errno);
        return false;
    }
    const char *argv[] = {"ip", "link", "set", "lo", "up"};
    // A new network namespace starts with its loopback down, and the child inherits the namespace,
    // so its change applies here. If this step fails the process stays in the new network, without
    // a working loopback.
    auto ip = zv::base::ChildProcess::Spawn("/usr/sbin/ip", argv);
    const auto status = ip.running() ? ip.Wait(std::chrono::seconds(10)) : std::nullopt;
    if (!status || zv::base::ChildProcess::ExitCode(*status) != 0) {
        error = "ip link set lo up failed";
        return false;
    }
    return true;
}

}  // namespace zvsim
