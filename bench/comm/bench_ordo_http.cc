// The web-service reply parser on a 64 KiB reply. Targets: at least 200 MB/s in 10240-byte
// chunks, at least 20 MB/s in 1-byte chunks (a parser that rescans what it already searched
// falls far below that).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "comm/transports/ordo_http.h"

namespace {

constexpr char kHost[] = "192.0.2.1";
constexpr std::size_t kPacketSize = 64 * 1024;

// A reply as a printer sends it: a SOAP part pointing at a binary part of kPacketSize bytes.
std::string MakeReply() {
    const std::string ns = OrdoHttpNamespace(kOrdoHttpKindAdmin, kHost);
    const std::string boundary = "__MIME_boundary20260101_120000_1__";
    const std::string soap =
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" xmlns:ordo=\"" +
        ns +
        "\"><SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessageResponse><ordo:OrdoData>"
        "<xop:Include href=\"cid:r@body\"/></ordo:OrdoData></ordo:OrdoMessageResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    // Binary content with plenty of CR LF and dashes, so the delimiter search has candidates.
    std::string packet(kPacketSize, '\0');
    uint32_t state = 12345;
    for (char &c : packet) {
        state = state * 1103515245u + 12345u;
        const uint32_t pick = (state >> 16) & 15;
        c = pick == 0 ? '\r' : pick == 1 ? '\n' : pick == 2 ? '-' : static_cast<char>(state >> 24);
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/related;boundary=" + boundary +
           ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/"
           "soap+xml\"\r\n\r\n\r\n--" +
           boundary + "\r\nContent-Type: application/xop+xml\r\nContent-ID: <soap@soap>\r\n\r\n" +
           soap + "\r\n--" + boundary +
           "\r\nContent-Type: application/octet-stream\r\nContent-ID: <r@body>\r\n\r\n" + packet +
           "\r\n--" + boundary + "--";
}

void BM_ParseReply(benchmark::State &state) {
    const std::string reply = MakeReply();
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        C_OrdoHttpParser parser;
        int result = 0;
        for (std::size_t at = 0; at < reply.size() && result == 0; at += chunk) {
            result = parser.Set(reply.data() + at, std::min(chunk, reply.size() - at));
        }
        if (result != 1 || parser.Parse(kOrdoHttpKindAdmin, kHost) != kPacketSize) {
            state.SkipWithError("the reply did not parse");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseReply)->Arg(10240)->Arg(1);

}  // namespace
