// The web-service front, spoken by a host side written here from the HTTP, multipart and SOAP
// layouts; the SOAP answer is read by Python's xml.etree as an independent XML reader.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/support/child_scenario.h"
#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/wire_http.h"

namespace {

using zv::base::UniqueFd;
using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::framed_job;
using zvsimtest::packet;
using zvsimtest::raw_page_data;
using zvsimtest::operator+;

// Stands in the Host header and, by default, in the SOAP namespace. The printer wants the two to
// agree.
constexpr const char *kHost = "printer.test";

// The POST a web-service host sends for one packet on the admin (or resource) channel.
std::string post(const Bytes &packet_bytes, const std::string &ns_host = kHost,
                 const char *path = "/ordo-brnt/admin") {
    // The same id appears in the boundary, in the href of the XOP reference and in the binary
    // part's Content-ID; the reference finds its part through the last two.
    const std::string boundary = "__MIME_boundary20240101_000000_7__";
    // The delimiter brings its own leading line break, so the body begins with an empty line
    // before the first part.
    const std::string line = "\r\n--" + boundary + "\r\n";
    // Only the namespace takes ns_host; the Host header below keeps kHost. Passing another name
    // therefore makes a request whose two names disagree.
    const std::string soap =
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" xmlns:ordo=\"http://" +
        ns_host + path +
        "\"><SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessage><ordo:OrdoData><xop:Include "
        "href=\"cid:20240101_000000_7@body\"/></ordo:OrdoData></ordo:OrdoMessage></"
        "SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    std::string body = line +
                       "Content-Type: application/xop+xml;charset=UTF-8;type=\"application/"
                       "soap+xml\"\r\nContent-Transfer-Encoding: binary\r\nContent-ID: "
                       "<soap@soap>\r\n\r\n" +
                       soap + line +
                       "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
                       "binary\r\nContent-ID: <20240101_000000_7@body>\r\n\r\n";
    // Appended as a range because a packet holds zero bytes, at which a C string would end.
    body.append(packet_bytes.begin(), packet_bytes.end());
    body += "\r\n--" + boundary + "--";
    // Built last, since Content-Length needs the finished body, counted from its leading line
    // break to the closing dashes.
    return "POST /ordo-brnt HTTP/1.1\r\nHost: " + std::string(kHost) +
           "\r\nContent-Type: Multipart/Related;boundary=" + boundary +
           ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/"
           "soap+xml\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Everything the printer sends until it closes.
std::string read_all(int fd) {
    // The loop ends on end of stream and on a read error alike, so a caller judges the exchange by
    // the bytes it got.
    std::string out;
    char b[4096];
    ssize_t n;
    while ((n = zv::base::ReadOnce(fd, b, sizeof(b))) > 0) out.append(b, static_cast<size_t>(n));
    return out;
}

// One exchange over a socket pair; the printer closes its end when it is done.
std::string http_exchange(zvsim::Engine &engine, const std::string &request,
                          bool host_closes = false) {
    // The printer runs on its own thread while this one plays the host. Failures are reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd host(pair[0]);
    // The descriptor is copied into the thread, which closes it when serve_http returns. Without
    // that close read_all would not see the end of the stream and the test would hang.
    std::thread printer([&engine, fd = pair[1]] {
        zvsim::serve_http(engine, fd);
        ::close(fd);
    });
    EXPECT_TRUE(zv::base::WriteAll(host.get(), request));
    // Ends the host's sending side but leaves it able to read. Cases in which the printer waits
    // for more bytes need this, or both sides would wait for each other.
    if (host_closes) ::shutdown(host.get(), SHUT_WR);
    std::string reply = read_all(host.get());
    // The join comes before the return so that a caller can look at the engine while no other
    // thread uses it.
    printer.join();
    return reply;
}

// The packet of the reply's binary part, and its SOAP part in `soap`.
Bytes reply_packet(const std::string &reply, std::string &soap) {
    // The boundary is taken from the reply's own header: it starts after the 9 characters of
    // "boundary=" and runs to the next semicolon.
    const std::size_t b = reply.find("boundary=");
    // Anything but a 200 reply with a boundary gives an empty packet and leaves soap untouched, so
    // a caller's check on the packet fails.
    if (reply.rfind("HTTP/1.1 200 ", 0) != 0 || b == std::string::npos) return {};
    const std::string boundary = reply.substr(b + 9, reply.find(';', b) - b - 9);
    const std::string delimiter = "\r\n--" + boundary + "\r\n";
    const std::size_t first = reply.find(delimiter);
    const std::size_t second = reply.find(delimiter, first + 1);
    // The closing delimiter has two dashes where the others have a line break, so the two searches
    // above do not match it.
    const std::size_t close = reply.find("\r\n--" + boundary + "--");
    if (first == std::string::npos || second == std::string::npos || close == std::string::npos)
        return {};
    const std::string soap_part =
        reply.substr(first + delimiter.size(), second - first - delimiter.size());
    // Part headers end at the first blank line; the 4 skips its two line breaks.
    soap = soap_part.substr(soap_part.find("\r\n\r\n") + 4);
    const std::string bin =
        reply.substr(second + delimiter.size(), close - second - delimiter.size());
    const std::string content = bin.substr(bin.find("\r\n\r\n") + 4);
    return Bytes(content.begin(), content.end());
}

zvsim::Engine engine_of(const std::string &text) {
    std::string error;
    auto s = zvsim::parse_state(text, error);
    EXPECT_TRUE(s) << error;
    // After a failed parse an engine with a default state is returned, so the test goes on to its
    // own checks with the parse error already reported.
    return zvsim::Engine(s ? std::move(*s) : zvsim::State{});
}

TEST(HttpWire, AnEchoAnsweredAsSoapThatXmlEtreeReads) {
    zvsim::Engine engine = engine_of("");
    const std::string reply = http_exchange(engine, post(packet(1, {})));
    std::string soap;
    const Bytes p = reply_packet(reply, soap);
    // The packet is decoded by the zvjobdump reader, so the answer is checked by its field name
    // and not by an offset.
    const auto r = zvjobdump::read_control_packet(p, zvjobdump::Direction::reply);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << reply;
    EXPECT_EQ(r.packet.find("answer")->bytes, Bytes{0x10});

    zv::test::TempDir temp("zvsim-http");
    zv::test::writeFile(temp.file("soap.xml"), soap);
    // The SOAP part goes through a file named on the command line. If an element is not found
    // under its namespace, find gives None, the call to get raises, and the exit code is no longer
    // 0.
    const auto py = zv::test::runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, xml.etree.ElementTree as E\n"
         "ns={'s':'http://schemas.xmlsoap.org/soap/envelope/',"
         "'o':'http://printer.test/ordo-brnt/admin','x':'http://www.w3.org/2004/08/xop/include'}\n"
         "r=E.parse(sys.argv[1]).getroot()\n"
         "print(r.find('s:Body/o:OrdoMessageResponse/o:OrdoData/x:Include',ns).get('href'))\n",
         temp.file("soap.xml")});
    EXPECT_EQ(py.exitCode, 0) << py.out;
    EXPECT_EQ(py.out, "cid:reply@body\n");
    EXPECT_TRUE(engine.refusals().empty());
}

TEST(HttpWire, FaultRulesShapeTheAnswer) {
    // The answer of a printer without faults, used as the yardstick. The cases compare whole
    // replies with it, so a field that varied from run to run in the answer would break them.
    const std::string plain = [] {
        zvsim::Engine e = engine_of("");
        return http_exchange(e, post(packet(1, {})));
    }();
    // A fault line names the exchange it acts on, and each case makes one exchange on a new
    // engine. So a rule for exchange 2 leaves the plain answer, and dribbling changes the timing
    // but not the joined bytes. The silent case needs the host to close, since nothing else would
    // end it.
    const struct {
        const char *what;
        const char *state;
        bool host_closes;
        std::string expected;
    } cases[] = {
        {"interim 100", "fault http-interim 1\n", false, "HTTP/1.1 100 Continue\r\n\r\n" + plain},
        {"non-200", "fault http-status 1 503\n", false,
         "HTTP/1.1 503 Refused\r\nContent-Length: 0\r\n\r\n"},
        {"early close", "fault http-early-close 1\n", false, ""},
        {"silence until the host gives up", "fault http-silence 1\n", true, ""},
        {"dribble", "fault http-dribble 1\n", false, plain},
        {"only the nth exchange", "fault http-status 2 503\n", false, plain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zvsim::Engine engine = engine_of(c.state);
        EXPECT_EQ(http_exchange(engine, post(packet(1, {})), c.host_closes), c.expected);
    }
}

TEST(HttpWire, MalformedExchangesAreRefusedWithoutAnAnswer) {
    std::string no_length = post(packet(1, {}));
    // Both names have 7 characters, so the header becomes X-Other-Length and nothing else moves.
    // It is the third header line, after Host and Content-Type, which is the number in the
    // expected reason.
    no_length.replace(no_length.find("Content-Length"), 7, "X-Other");
    std::string cut = post(packet(1, {}));
    // One byte goes while Content-Length still states the full size. The host must then close its
    // side, or the printer would wait for that byte.
    cut.resize(cut.size() - 1);
    const struct {
        const char *what;
        std::string request;
        bool host_closes;
        const char *reason;
    } cases[] = {
        {"another printer's namespace", post(packet(1, {}), "other.test"), false,
         "http: no OrdoMessage in this printer's namespace"},
        {"no Content-Length", no_length, false, "http: header line 3 is not Content-Length"},
        {"a body cut short", cut, true, "http: body shorter than its Content-Length"},
        {"a GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, "http: not a POST of /ordo-brnt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zvsim::Engine engine = engine_of("");
        EXPECT_EQ(http_exchange(engine, c.request, c.host_closes), "");
        // An ASSERT, because the next line reads element 0.
        ASSERT_EQ(engine.refusals().size(), 1u);
        EXPECT_EQ(engine.refusals()[0].reason, c.reason);
    }
}

// Port 80 in a network of its own: a child process per scenario, since the network is
// process-wide.
TEST(HttpWire, ServesPort80InAPrivateNetwork) {
    // The pipe carries the printer's reply from the child to the parent, where the checks are
    // made.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string error;
        // Each step that can fail has its own exit code: 2 for the network, 3 for the listener, 4
        // for the connection. _exit leaves without running the exit handlers and stream flushes
        // that the child copied from the test program.
        if (!zvsim::enter_private_network(error)) _exit(2);
        UniqueFd listener = zvsim::listen_tcp(80, error);
        if (!listener) _exit(3);
        zvsim::Engine engine = engine_of("");
        // The socket is already listening here, so the connect below succeeds even if this thread
        // has not reached accept yet.
        std::thread printer([&] {
            UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
            zvsim::serve_http(engine, peer.get());
        });
        UniqueFd host(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(80);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(host.get(), reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) _exit(4);
        zv::base::WriteAll(host.get(), post(packet(1, {})));
        // Joining before reading works because the small reply fits in the socket's buffer. The
        // thread's end also closes its peer, which lets read_all finish.
        printer.join();
        const std::string reply = read_all(host.get());
        zv::base::WriteAll(pipe_fds[1], reply);
        _exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent has closed its own copy of the write end, so this read ends when the child exits.
    // Reading before waitpid keeps a child with a full pipe from blocking for ever.
    const std::string reply = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string soap;
    const Bytes p = reply_packet(reply, soap);
    // An Echo reply is a 20-byte header and one answer byte.
    EXPECT_EQ(p.size(), 21u) << reply;
}

// A TCP connection to port `port` of 127.0.0.2 in the test's network.
UniqueFd connect_printer(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(0x7f000002);
    // On failure the descriptor is dropped, so the caller's ASSERT_TRUE on the result catches it.
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) fd.reset();
    return fd;
}

// A network printer as the road meets it: the program serves the web service and the raw job port
// from one engine, and a job held open on the raw port does not keep an HTTP exchange waiting.
TEST(HttpWire, TheProgramServesTheWebServiceBesideAJobHeldOnTheRawPort) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own";
    EXPECT_TRUE(zv::test::InChildProcess([] {
        std::string error;
        ASSERT_TRUE(zvsim::enter_private_network(error)) << error;
        zv::test::TempDir temp("zvsim-net");
        zv::test::writeFile(temp.file("state"), "echo-version 16\n");
        UniqueFd out_read, out_write;
        ASSERT_TRUE(zv::base::MakePipe(out_read, out_write));
        const std::string program = std::string(ZV_BINARY_DIR) + "/bin/zvsimprinter";
        const std::string state = temp.file("state"), record = temp.file("record");
        const char *argv[] = {program.c_str(), "--state", state.c_str(), "--record", record.c_str(),
                              "--wire",        "http:80", "--wire",      "tcp:9100"};
        // The pipe's write end becomes the program's standard output, descriptor 1.
        auto child = zv::base::ChildProcess::Spawn(program.c_str(), argv, {{{out_write.get(), 1}}});
        ASSERT_TRUE(child.running());
        // With this copy still open, a program that died early would leave the read loop below
        // waiting instead of giving it an end of stream.
        out_write.reset();
        std::string lines;
        char ch = 0;
        // Reads one byte at a time until two lines are complete. They are the sign that both ports
        // are open, so the connections below need no retries or sleeps.
        while (std::count(lines.begin(), lines.end(), '\n') < 2 &&
               ::read(out_read.get(), &ch, 1) == 1)
            lines += ch;
        EXPECT_EQ(lines, "listening http:80\nlistening tcp:9100\n");

        UniqueFd job = connect_printer(9100);
        ASSERT_TRUE(job);
        // The job's first two packets (JobStart2 and a SetJob), then the rest of it.
        const Bytes whole = framed_job(raw_page_data(), 65534, 0x04);
        const Bytes head(whole.begin(), whole.begin() + 51);
        const Bytes rest(whole.begin() + 51, whole.end());
        ASSERT_TRUE(zv::base::WriteAll(job.get(), head.data(), head.size()));
        // The raw port also answers control requests in its stream.
        const Bytes echo = packet(1, {});
        // The Echo is sent between two packets of the unfinished job, on the same connection.
        ASSERT_TRUE(zv::base::WriteAll(job.get(), echo.data(), echo.size()));
        uint8_t answer[21];
        // Reads exactly the 21 bytes of the reply, because the connection stays open and a read to
        // its end would wait.
        ASSERT_TRUE(zv::base::ReadExactly(job.get(), answer, sizeof(answer)).ok());
        // 0x10 is the 16 of the echo-version line in the state file.
        EXPECT_EQ(answer[20], 0x10);

        UniqueFd web = connect_printer(80);
        ASSERT_TRUE(web);
        // The job is still unfinished at this point. An engine that served one connection at a
        // time would leave the read below waiting.
        ASSERT_TRUE(zv::base::WriteAll(web.get(), post(packet(1, {}))));
        std::string soap;
        EXPECT_EQ(reply_packet(read_all(web.get()), soap).size(), 21u);

        ASSERT_TRUE(zv::base::WriteAll(job.get(), rest.data(), rest.size()));
        ::shutdown(job.get(), SHUT_WR);
        // Besides checking that the job's own packets get no answer, this waits until the printer
        // has taken the whole job and closed. The program is stopped after that, so the files
        // below are complete.
        EXPECT_EQ(read_all(job.get()), "") << "the printer closes once the host has";
        child.Kill(SIGTERM);
        child.Wait(std::chrono::milliseconds(5000));
        // The job file holds the job's bytes alone; the Echo sent in the middle of the stream does
        // not appear in it.
        EXPECT_EQ(zv::test::readFile(record + "/job-0.bin"),
                  std::string(head.begin(), head.end()) + std::string(rest.begin(), rest.end()));
        const std::string log = zv::test::readFile(record + "/packets.log");
        EXPECT_NE(log.find("http: exchange 1 admin"), std::string::npos) << log;
        EXPECT_NE(log.find("connection on tcp:9100"), std::string::npos) << log;
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

}  // namespace
