// A printer-control packet as an HTTP POST whose body is a multipart/related message (a SOAP part
// whose XOP Include points at a binary part holding the packet), and the parser of the printer's
// reply in the same form. Every byte of the request is fixed here, and the reply is complete at
// its close delimiter, never by Content-Length; no HTTP library can send or read exactly that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Exchange kinds: the administrative and the resource channel.
inline constexpr int kOrdoHttpKindAdmin = 2;
inline constexpr int kOrdoHttpKindResource = 3;

// PostRequest's result when the SOAP part cannot be built.
inline constexpr int kOrdoHttpSoapFailed = 100000022;

// Longest host text accepted; it goes into the Host header and the protocol namespace.
inline constexpr std::size_t kOrdoHttpMaxHost = 255;

// Most bytes a reply may take; the plug-in's reply buffer holds far less.
inline constexpr std::size_t kOrdoHttpMaxReceived = 1024 * 1024;

// The namespace of the protocol elements for an exchange kind and host text.
std::string OrdoHttpNamespace(int kind, std::string_view host);

// One MIME part: its header (up to and including the blank line, zero-terminated) and content.
struct tagMIMEDATA {
    std::vector<uint8_t> header;
    std::vector<uint8_t> content;
};

// A parsed Content-Type; flags say which parameters were asked for.
struct tagCONTENT_TYPE {
    static constexpr uint32_t kBoundary = 1;
    static constexpr uint32_t kStart = 2;
    static constexpr uint32_t kStartInfo = 4;

    uint32_t flags = 0;
    std::string mediaType;
    std::string boundary;
    std::string start;
    std::string startInfo;
};

// Reads the first "Content-Type: " line of a header (names match case-sensitively).
tagCONTENT_TYPE ReadContentType(std::string_view header, uint32_t flags);
// The first "Content-ID: " value of a part header.
std::string ReadContentId(std::string_view header);

class C_OrdoHttpCreator {
public:
    virtual ~C_OrdoHttpCreator() = default;

    // Builds the request carrying data; 0 with size set, -1 for a missing, over-long or
    // control-character host or for missing data, kOrdoHttpSoapFailed when the SOAP part fails.
    int PostRequest(int kind, const char *host, const void *data, std::size_t length,
                    std::size_t &size);
    // Copies the request out and releases it; 0 when there is none or it does not fit.
    int Get(void *buffer, std::size_t capacity);

private:
    std::vector<uint8_t> m_vRequest;
};

class C_OrdoHttpParser {
public:
    virtual ~C_OrdoHttpParser() = default;

    // Takes the next received chunk: 0 more needed, 1 reply complete, 2 complete but unusable.
    int Set(const void *bytes, std::size_t count);
    // Extracts the packet of a complete 200 reply; its size, 0 when there is none.
    std::size_t Parse(int kind, const char *host);
    // Copies the extracted packet; 0 when it is empty or does not fit.
    int GetParseData(void *buffer, std::size_t capacity) const;

    int status() const { return m_nStatus; }

private:
    int ReadHeaders();

    int m_nStatus = 0;
    std::size_t m_uHeaderStart = 0;
    std::size_t m_uHeaderLength = 0;
    std::size_t m_uDataEnd = 0;
    std::string m_strDelimiter;
    std::string m_strCloseDelimiter;
    std::vector<uint8_t> m_vReceived;
    std::vector<uint8_t> m_vResult;
    // Where the header searches resume, so a reply fed in small chunks is scanned once.
    bool m_bStatusLineFound = false;
    std::size_t m_uHeaderScan = 0;
    bool m_bOverflow = false;
};

// One send or one receive of the web-service exchange.
class C_OrdoOverHttp {
public:
    virtual ~C_OrdoOverHttp() = default;

    C_OrdoHttpCreator m_creator;
    C_OrdoHttpParser m_parser;
};
