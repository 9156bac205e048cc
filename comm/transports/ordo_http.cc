/*
 * Builds HTTP POST requests that carry one binary packet in a multipart SOAP message, and takes
 * the packet back out of such a reply. PostRequest assembles and stores the request and reports
 * its size; Get then hands it out once. For the reply, Set collects chunks until the closing
 * boundary has arrived, Parse follows the reference in the SOAP part to the binary part, and
 * GetParseData copies that out. The scan positions live in members between Set calls, so a reply
 * may be split at any byte.
 */
#include "comm/transports/ordo_http.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>

#include "comm/transports/soap_xml.h"

namespace {

constexpr std::string_view kSoapStartInfo = "application/soap+xml";
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kStatusLineStart = "HTTP/";

// The view borrows the vector's storage, so it must not be used once the vector has grown or been
// released.
std::string_view View(const std::vector<uint8_t> &bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// Where a search for pattern that failed over the received bytes resumes: every earlier start
// has been ruled out, and a pattern split over chunks begins in the last few bytes. This keeps a
// reply fed one byte at a time linear.
std::size_t ResumeOffset(std::size_t from, std::size_t received, std::string_view pattern) {
    // For the four-byte blank line three bytes are kept: a search that failed over 100 bytes
    // resumes at 97, or at from if that is later.
    const std::size_t keep = pattern.size() - 1;
    return received > keep ? std::max(from, received - keep) : from;
}

// Gives the storage back at once rather than keeping a large reply's capacity around.
void Release(std::vector<uint8_t> &bytes) {
    // clear() would keep the capacity; the swap hands the storage to a temporary that is destroyed
    // at once.
    std::vector<uint8_t>().swap(bytes);
}

// The number of a message ID comes from a generator of its own, seeded once, so the process-wide
// rand is neither reseeded nor disturbed.
int NextMessageNumber() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<int>(0, INT_MAX)(generator);
}

// Local date, time and a random number joined by underscores; the number is what tells apart IDs
// made within the same second.
std::string MakeMessageId() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(text) + "_" + std::to_string(NextMessageNumber());
}

// Control characters in the host would add header lines of their own.
bool IsUsableHost(const char *host) {
    if (!host) return false;
    const std::string_view text(host);
    if (text.size() > kOrdoHttpMaxHost) return false;
    // Read as unsigned, bytes above 0x7f do not turn negative, so they pass the test for control
    // characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// The status code of a header read as "HTTP/ %f %d"; nothing when the line does not read as
// that or the code does not fit an int.
std::optional<int> ReadStatusCode(const std::string &header) {
    float version = 0;
    int consumed = 0;
    // %n is not counted in the result, so 1 means the version was read. For "HTTP/1.1 200 OK"
    // consumed is 8, and the code is looked for from there.
    if (std::sscanf(header.c_str(), "HTTP/ %f%n", &version, &consumed) != 1) return std::nullopt;
    const char *p = header.c_str() + consumed;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // from_chars takes no leading plus sign, unlike %d, so it is stepped over here.
    if (*p == '+') ++p;
    const char *end = header.c_str() + header.size();
    int code = 0;
    const auto [next, error] = std::from_chars(p, end, code);
    if (error != std::errc() || next == p) return std::nullopt;
    return code;
}

// The value of name= in a Content-Type value: up to the next ";", one pair of quotes removed.
std::string ReadParameter(std::string_view value, std::string_view name) {
    // The equals sign belongs to the key, so that "start" does not match "start-info=".
    const std::string key = std::string(name) + "=";
    const std::size_t at = value.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = value.substr(at + key.size());
    rest = rest.substr(0, rest.find(';'));
    // At least two characters are required, or a lone quote would count as both the opening and
    // the closing one.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return std::string(rest);
}

// The text after the first "name" up to the next line end.
std::string_view ReadHeaderValue(std::string_view header, std::string_view name) {
    const std::size_t at = header.find(name);
    if (at == std::string_view::npos) return {};
    std::string_view rest = header.substr(at + name.size());
    return rest.substr(0, rest.find("\r\n"));
}

// Splits a body that ends with the close delimiter into its parts; the stretch before the
// first delimiter is a part only when the body does not start with one.
std::vector<tagMIMEDATA> SplitParts(std::string_view body, std::string_view delimiter,
                                    std::string_view closeDelimiter) {
    std::vector<tagMIMEDATA> parts;
    std::size_t search = 0;
    std::size_t partStart = 0;
    for (;;) {
        const std::size_t at = body.find(delimiter, search);
        if (at == std::string_view::npos) break;
        // A delimiter at offset 0 has nothing before it. When the body opens with "--" and the
        // boundary but no line break, the first match is the second delimiter, and the stretch
        // from 0 up to it is the first part.
        if (at != 0) {
            const std::string_view segment = body.substr(partStart, at - partStart);
            // A stretch without a blank line has no end of headers and is dropped. The line break
            // left over from the delimiter line stays at the front of the header, so a part
            // without header lines is still recognised.
            const std::size_t blank = segment.find(kBlankLine);
            if (blank != std::string_view::npos) {
                const std::string_view header = segment.substr(0, blank + kBlankLine.size());
                const std::string_view content = segment.substr(header.size());
                tagMIMEDATA part;
                part.header.assign(header.begin(), header.end());
                part.header.push_back('\0');
                part.content.assign(content.begin(), content.end());
                parts.push_back(std::move(part));
            }
        }
        // The close delimiter begins with the plain one, so the search above stops at it too; the
        // two extra dashes tell them apart.
        if (body.substr(at, closeDelimiter.size()) == closeDelimiter) break;
        partStart = search = at + delimiter.size();
    }
    return parts;
}

std::string_view PartHeader(const tagMIMEDATA &part) {
    // The stored header carries a terminating zero that is no part of the text.
    std::string_view text = View(part.header);
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return text;
}

}  // namespace

// Every kind other than the admin one gets the resource namespace. Requests and replies must use
// the same kind and host, since Parse hands this text to ParseXop.
std::string OrdoHttpNamespace(int kind, std::string_view host) {
    return "http://" + std::string(host) +
           (kind == kOrdoHttpKindAdmin ? "/ordo-brnt/admin" : "/ordo-brnt/resource");
}

// Only the parameters selected by flags are read; the others are left unset, and a selected one
// that is missing comes back empty.
tagCONTENT_TYPE ReadContentType(std::string_view header, uint32_t flags) {
    tagCONTENT_TYPE type;
    type.flags = flags;
    const std::string_view value = ReadHeaderValue(header, "Content-Type: ");
    type.mediaType = std::string(value.substr(0, value.find(';')));
    if (flags & tagCONTENT_TYPE::kBoundary) type.boundary = ReadParameter(value, "boundary");
    if (flags & tagCONTENT_TYPE::kStart) type.start = ReadParameter(value, "start");
    if (flags & tagCONTENT_TYPE::kStartInfo) type.startInfo = ReadParameter(value, "start-info");
    return type;
}

// The angle brackets stay in the result, so whatever it is compared with needs them as well.
std::string ReadContentId(std::string_view header) {
    return std::string(ReadHeaderValue(header, "Content-ID: "));
}

int C_OrdoHttpCreator::PostRequest(int kind, const char *host, const void *data, std::size_t length,
                                   std::size_t &size) {
    size = 0;
    // size is already 0 here, so a caller that looks only at size also sees that there is nothing
    // to fetch.
    if (!IsUsableHost(host) || !data || length == 0) return -1;

    const std::string id = MakeMessageId();
    const std::string boundary = "__MIME_boundary" + id + "__";
    const std::string delimiterLine = "\r\n--" + boundary + "\r\n";
    const std::string closeDelimiter = "\r\n--" + boundary + "--";
    // The SOAP document gets this ID bare, while the binary part's Content-ID line puts it in
    // angle brackets; the two must agree for the receiver to find the packet.
    const std::string contentId = id + "@body";

    const std::string soapHeaders =
        "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/soap+xml\"\r\n"
        "Content-Transfer-Encoding: binary\r\n"
        "Content-ID: <soap@soap>\r\n"
        "\r\n";
    C_SoapXml soap;
    if (!soap.CreateXop(OrdoHttpNamespace(kind, host).c_str(), contentId.c_str())) {
        return kOrdoHttpSoapFailed;
    }
    const char *xml = soap.GetXml();
    if (!xml || !*xml) return kOrdoHttpSoapFailed;
    // This is a view of the text GetXml returned, not a copy, so soap is left alone until the
    // document has been appended.
    const std::string_view document(xml);

    const std::string binaryHeaders =
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: binary\r\n"
        "Content-ID: <" +
        contentId +
        ">\r\n"
        "\r\n";

    // Must equal the bytes appended after the header, including the line break that opens the
    // first delimiter. Two delimiter lines and the close delimiter are each six bytes longer than
    // the boundary: with 38 characters that makes 3 * 44 = 132 bytes.
    const std::size_t contentLength = soapHeaders.size() + document.size() + binaryHeaders.size() +
                                      closeDelimiter.size() + 2 * delimiterLine.size() + length;
    const std::string header =
        "POST /ordo-brnt HTTP/1.1\r\n"
        "Host: " +
        std::string(host) +
        "\r\n"
        "Content-Type: Multipart/Related;boundary=" +
        boundary +
        ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/soap+xml\""
        "\r\n"
        "Content-Length: " +
        std::to_string(contentLength) +
        "\r\n"
        "\r\n";

    std::vector<uint8_t> request;
    request.reserve(header.size() + contentLength);
    const auto append = [&request](std::string_view text) {
        request.insert(request.end(), text.begin(), text.end());
    };
    append(header);
    append(delimiterLine);
    append(soapHeaders);
    append(document);
    append(delimiterLine);
    append(binaryHeaders);
    const auto *packet = static_cast<const uint8_t *>(data);
    request.insert(request.end(), packet, packet + length);
    append(closeDelimiter);

    // The stored request is replaced only once the new one is complete; the failure returns above
    // leave it as it was.
    m_vRequest = std::move(request);
    size = m_vRequest.size();
    return 0;
}

int C_OrdoHttpCreator::Get(void *buffer, std::size_t capacity) {
    // A buffer that is too small leaves the request in place, so the caller can try again; a
    // successful copy releases it, and the next call returns 0.
    if (m_vRequest.empty() || !buffer || capacity < m_vRequest.size()) return 0;
    std::memcpy(buffer, m_vRequest.data(), m_vRequest.size());
    Release(m_vRequest);
    return 1;
}

// Finds the final HTTP header, skipping interim 100 responses; 0 while it is incomplete.
int C_OrdoHttpParser::ReadHeaders() {
    const std::string_view received = View(m_vReceived);
    for (;;) {
        if (!m_bStatusLineFound) {
            const std::size_t at = received.find(kStatusLineStart, m_uHeaderScan);
            if (at == std::string_view::npos) {
                m_uHeaderScan = ResumeOffset(m_uHeaderScan, received.size(), kStatusLineStart);
                return 0;
            }
            m_uHeaderStart = at;
            m_uHeaderScan = at;
            m_bStatusLineFound = true;
        }
        // The scan starts at the status line, so a blank line among bytes before it is not taken
        // for the end of the header.
        const std::size_t blank = received.find(kBlankLine, m_uHeaderScan);
        if (blank == std::string_view::npos) {
            m_uHeaderScan = ResumeOffset(m_uHeaderScan, received.size(), kBlankLine);
            return 0;
        }
        m_uHeaderLength = blank + kBlankLine.size() - m_uHeaderStart;
        const std::string header(received.substr(m_uHeaderStart, m_uHeaderLength));
        const std::optional<int> status = ReadStatusCode(header);
        if (!status) {
            m_nStatus = 0;
            return 0;
        }
        m_nStatus = *status;
        // The interim header is stepped over and its length reset to 0, which makes Set call this
        // again if the final header has not arrived. "HTTP/1.1 100 Continue" with its blank line
        // is 25 bytes, so the start moves from 0 to 25.
        if (m_nStatus == 100) {
            m_uHeaderStart += m_uHeaderLength;
            m_uHeaderLength = 0;
            m_uHeaderScan = m_uHeaderStart;
            m_bStatusLineFound = false;
            continue;
        }
        if (m_nStatus == 200) {
            const tagCONTENT_TYPE type = ReadContentType(header, tagCONTENT_TYPE::kBoundary);
            if (!type.boundary.empty()) {
                // From here on a non-zero m_uDataEnd marks a multipart reply. It first holds the
                // start of the body, then the place where the search resumes, and finally the end
                // of the close delimiter.
                m_uDataEnd = m_uHeaderStart + m_uHeaderLength;
                m_strDelimiter = "\r\n--" + type.boundary;
                m_strCloseDelimiter = m_strDelimiter + "--";
            }
        }
        return 1;
    }
}

int C_OrdoHttpParser::Set(const void *bytes, std::size_t count) {
    if (!bytes || count == 0) return 0;
    // Once the limit has been passed the received bytes are gone, so every later chunk is refused
    // as well.
    if (m_bOverflow) return 2;
    // Comparing with the room that is left avoids a sum that could wrap; the stored size stays
    // within the limit because this test comes before every insert.
    if (count > kOrdoHttpMaxReceived - m_vReceived.size()) {
        m_bOverflow = true;
        Release(m_vReceived);
        return 2;
    }
    const auto *chunk = static_cast<const uint8_t *>(bytes);
    m_vReceived.insert(m_vReceived.end(), chunk, chunk + count);

    // A header length other than 0 means the header has been read, so later chunks go straight to
    // the search for the close delimiter.
    if (m_uHeaderLength == 0 && ReadHeaders() == 0) return 0;

    if (m_uDataEnd == 0 || m_strCloseDelimiter.empty()) {
        // A 200 reply without a boundary only ends by the peer closing or the time-out.
        return m_nStatus == 200 ? 0 : 2;
    }
    const std::string_view received = View(m_vReceived);
    if (m_uDataEnd >= received.size()) return 0;
    const std::size_t at = received.find(m_strCloseDelimiter, m_uDataEnd);
    if (at != std::string_view::npos) {
        m_uDataEnd = at + m_strCloseDelimiter.size();
        return 1;
    }
    // With a 44-byte close delimiter the last 43 bytes are searched again: after 1000 received
    // bytes the next search starts at 957, but never before the current position.
    m_uDataEnd = ResumeOffset(m_uDataEnd, received.size(), m_strCloseDelimiter);
    return 0;
}

std::size_t C_OrdoHttpParser::Parse(int kind, const char *host) {
    // The old result goes first, so after a failed parse GetParseData returns 0 instead of handing
    // out the previous reply's data.
    Release(m_vResult);
    if (m_nStatus != 200 || m_bOverflow || !IsUsableHost(host)) return 0;
    const std::size_t headerEnd = m_uHeaderStart + m_uHeaderLength;
    if (m_uHeaderLength == 0 || m_uDataEnd < headerEnd || m_uDataEnd > m_vReceived.size() ||
        m_strDelimiter.empty()) {
        return 0;
    }
    const std::string_view received = View(m_vReceived);
    const std::string header(received.substr(m_uHeaderStart, m_uHeaderLength));
    // Header and body are copied because the received bytes are released next. A second Parse then
    // fails the range check above and returns 0.
    const std::string body(received.substr(headerEnd, m_uDataEnd - headerEnd));
    Release(m_vReceived);

    std::vector<tagMIMEDATA> parts = SplitParts(body, m_strDelimiter, m_strCloseDelimiter);

    const tagCONTENT_TYPE type =
        ReadContentType(header, tagCONTENT_TYPE::kStart | tagCONTENT_TYPE::kStartInfo);
    if (type.startInfo != kSoapStartInfo) return 0;

    auto soapPart = parts.end();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        // Both sides carry their angle brackets. Without a start parameter the wanted ID is empty,
        // which matches the first part that has no Content-ID.
        if (ReadContentId(PartHeader(*it)) == type.start) {
            soapPart = it;
            break;
        }
    }
    if (soapPart == parts.end()) return 0;
    // The XML text ends at the first zero byte, as a zero-terminated text would.
    const std::string xml(View(soapPart->content));
    // The text was copied above, so the SOAP part can go; this also keeps the reference from
    // matching the SOAP part itself.
    parts.erase(soapPart);
    parts.shrink_to_fit();

    C_SoapXml soap;
    std::string reference;
    if (!soap.LoadXml(xml.c_str()) ||
        !soap.ParseXop(OrdoHttpNamespace(kind, host).c_str(), reference)) {
        return 0;
    }
    // The reference is wrapped in angle brackets to compare equal to what ReadContentId returns.
    const std::string wanted = "<" + reference + ">";
    for (tagMIMEDATA &part : parts) {
        if (ReadContentId(PartHeader(part)) == wanted) {
            m_vResult = std::move(part.content);
            break;
        }
    }
    // 0 stands both for no part with the wanted ID and for a matching part that is empty.
    return m_vResult.size();
}

// Unlike Get, this keeps the data, so it can be called again; a buffer smaller than the size Parse
// returned gets nothing.
int C_OrdoHttpParser::GetParseData(void *buffer, std::size_t capacity) const {
    if (m_vResult.empty() || !buffer || capacity < m_vResult.size()) return 0;
    std::memcpy(buffer, m_vResult.data(), m_vResult.size());
    return 1;
}
