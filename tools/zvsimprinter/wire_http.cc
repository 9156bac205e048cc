#include "tools/zvsimprinter/wire_http.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/child_process.h"
#include "base/io.h"

namespace zvsim {
namespace {

constexpr std::string_view kXopNamespace = "http://www.w3.org/2004/08/xop/include";
constexpr std::size_t kLargestHeader = 16384;
constexpr std::size_t kLargestBody = 1u << 20;
constexpr std::size_t kLargestHost = 255;
constexpr const char *kReplyBoundary = "__MIME_boundary_zvsimprinter__";
constexpr const char *kReplyContentId = "reply@body";

struct Part {
    std::string header;
    std::string content;
};

// The value of a header line "Name: value" of a header block, or nullopt.
std::optional<std::string> header_value(std::string_view header, std::string_view name) {
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::size_t at = ("\r\n" + std::string(header)).find(key);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + key.size() - 2;
    const std::size_t end = header.find("\r\n", start);
    return std::string(header.substr(start, end == std::string_view::npos ? end : end - start));
}

// A parameter of a Content-Type value, its enclosing quotes removed.
std::string parameter(std::string_view value, std::string_view name) {
    const std::size_t at = value.find(std::string(name) + "=");
    if (at == std::string_view::npos) return "";
    std::string_view v = value.substr(at + name.size() + 1);
    v = v.substr(0, v.find(';'));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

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

const xmlNode *child_named(const xmlNode *parent, std::string_view name, std::string_view ns) {
    for (const xmlNode *n = parent == nullptr ? nullptr : parent->children; n != nullptr;
         n = n->next) {
        if (n->type != XML_ELEMENT_NODE || name != reinterpret_cast<const char *>(n->name))
            continue;
        if (n->ns != nullptr && ns == reinterpret_cast<const char *>(n->ns->href)) return n;
    }
    return nullptr;
}

// The content ID the SOAP part's Include points to, and which namespace path it used.
std::optional<std::string> xop_reference(const std::string &soap, const std::string &admin,
                                         const std::string &resource, bool &is_resource,
                                         std::string &why) {
    xmlDocPtr doc = xmlReadMemory(soap.data(), static_cast<int>(soap.size()), "soap.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        why = "SOAP part is not well-formed XML";
        return std::nullopt;
    }
    std::optional<std::string> ref;
    const xmlNode *envelope = xmlDocGetRootElement(doc);
    const xmlNode *body =
        child_named(envelope, "Body", "http://schemas.xmlsoap.org/soap/envelope/");
    const xmlNode *message = child_named(body, "OrdoMessage", admin);
    is_resource = message == nullptr;
    if (message == nullptr) message = child_named(body, "OrdoMessage", resource);
    const xmlNode *data = child_named(message, "OrdoData", is_resource ? resource : admin);
    const xmlNode *include = child_named(data, "Include", kXopNamespace);
    xmlChar *href = include == nullptr
                        ? nullptr
                        : xmlGetProp(include, reinterpret_cast<const xmlChar *>("href"));
    const std::string_view h = href == nullptr ? "" : reinterpret_cast<const char *>(href);
    if (h.rfind("cid:", 0) == 0) {
        ref = std::string(h.substr(4));
    } else {
        why = message == nullptr ? "no OrdoMessage in this printer's namespace"
                                 : "no XOP Include with a cid: reference";
    }
    xmlFree(href);
    xmlFreeDoc(doc);
    return ref;
}

bool send(int fd, std::string_view bytes, bool dribble) {
    if (!dribble) return zv::base::WriteAll(fd, bytes);
    for (char c : bytes) {
        if (!zv::base::WriteAll(fd, std::string_view(&c, 1))) return false;
    }
    return true;
}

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
    const std::size_t nth = engine.begin_http();
    auto due = [&](FaultKind kind) { return engine.due(kind, nth); };
    auto refuse = [&](std::string why) { engine.refuse({-1, "http: " + std::move(why), 0}); };
    // The request: a header block, then Content-Length bytes.
    std::string in;
    std::size_t header_end = std::string::npos;
    char buffer[16384];
    while ((header_end = in.find("\r\n\r\n")) == std::string::npos) {
        if (in.size() > kLargestHeader)
            return refuse("header longer than " + std::to_string(kLargestHeader));
        const ssize_t n = zv::base::ReadOnce(fd, buffer, sizeof(buffer));
        if (n <= 0) return;
        in.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string header = in.substr(0, header_end + 2);
    if (header.rfind("POST /ordo-brnt HTTP/1.1\r\n", 0) != 0)
        return refuse("not a POST of /ordo-brnt");
    const auto host = header_value(header, "Host");
    const auto type = header_value(header, "Content-Type");
    const auto length_text = header_value(header, "Content-Length");
    if (!host || host->empty() || host->size() > kLargestHost) return refuse("no usable Host");
    if (!type || !length_text) return refuse("no Content-Type or Content-Length");
    char *end = nullptr;
    const unsigned long long length = std::strtoull(length_text->c_str(), &end, 10);
    if (*end != '\0' || length_text->empty() || length > kLargestBody)
        return refuse("Content-Length " + *length_text);
    std::string body = in.substr(header_end + 4);
    while (body.size() < length) {
        const ssize_t n = zv::base::ReadOnce(fd, buffer, sizeof(buffer));
        if (n <= 0) return refuse("body shorter than its Content-Length");
        body.append(buffer, static_cast<std::size_t>(n));
    }
    if (body.size() != length) return refuse("more bytes than the Content-Length");
    const std::string boundary = parameter(*type, "boundary");
    const std::string start = parameter(*type, "start");
    if (boundary.empty() || parameter(*type, "start-info") != "application/soap+xml")
        return refuse("Content-Type without boundary or SOAP start-info");
    // The parts: the body opens with a delimiter line and ends with the close delimiter.
    const std::string delimiter = "\r\n--" + boundary;
    if (body.rfind(delimiter + "\r\n", 0) != 0 || body.size() < delimiter.size() + 2 ||
        body.compare(body.size() - delimiter.size() - 2, std::string::npos, delimiter + "--") != 0)
        return refuse("body is not framed by its boundary");
    std::vector<Part> parts;
    std::size_t at = delimiter.size() + 2;
    const std::size_t close = body.size() - delimiter.size() - 2;
    while (at <= close) {
        std::size_t next = body.find(delimiter, at);
        if (next == std::string::npos || next > close) next = close;
        const std::string whole = body.substr(at, next - at);
        const std::size_t blank = whole.find("\r\n\r\n");
        if (blank == std::string::npos) return refuse("a part without a header");
        parts.push_back({whole.substr(0, blank + 2), whole.substr(blank + 4)});
        if (next == close) break;
        if (body.compare(next + delimiter.size(), 2, "\r\n") != 0)
            return refuse("a delimiter without its line end");
        at = next + delimiter.size() + 2;
    }
    auto part_with_id = [&](const std::string &id) -> const Part * {
        for (const Part &p : parts) {
            if (header_value(p.header, "Content-ID") == id) return &p;
        }
        return nullptr;
    };
    const Part *soap = part_with_id(start);
    if (soap == nullptr) return refuse("no SOAP part " + start);
    const std::string admin = "http://" + *host + "/ordo-brnt/admin";
    const std::string resource = "http://" + *host + "/ordo-brnt/resource";
    bool is_resource = false;
    std::string why;
    const auto ref = xop_reference(soap->content, admin, resource, is_resource, why);
    if (!ref) return refuse(why);
    const Part *binary = part_with_id("<" + *ref + ">");
    if (binary == nullptr) return refuse("no part <" + *ref + ">");
    engine.note("http: exchange " + std::to_string(nth) + (is_resource ? " resource" : " admin"));

    if (due(FaultKind::http_early_close)) return engine.note("http: early close");
    if (due(FaultKind::http_silence)) {
        engine.note("http: silence");
        while (zv::base::ReadOnce(fd, buffer, sizeof(buffer)) > 0) {}
        return;
    }
    Channel channel(engine, is_resource ? kResourceChannel : kControlChannel);
    channel.write(
        {reinterpret_cast<const uint8_t *>(binary->content.data()), binary->content.size()});
    if (channel.closed()) return;
    Bytes reply(channel.pending());
    channel.read(reply);
    const bool dribble = due(FaultKind::http_dribble) != nullptr;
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
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(fd.get(), 8) != 0) {
        error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

bool enter_private_network(std::string &error) {
    if (::unshare(CLONE_NEWNET) != 0) {
        error = std::string("private network: ") + std::strerror(errno);
        return false;
    }
    const char *argv[] = {"ip", "link", "set", "lo", "up"};
    auto ip = zv::base::ChildProcess::Spawn("/usr/sbin/ip", argv);
    const auto status = ip.running() ? ip.Wait(std::chrono::seconds(10)) : std::nullopt;
    if (!status || zv::base::ChildProcess::ExitCode(*status) != 0) {
        error = "ip link set lo up failed";
        return false;
    }
    return true;
}

}  // namespace zvsim
