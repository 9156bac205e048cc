// A stand-in for the CUPS command-file filter that answers the relay's command jobs, for tests.
// It reads the command file that its job option "ZVCallCommandFileFilter" names (as the maker's
// filter does: the file must still be there and readable by the CUPS user), checks the command
// line, records what it read and the file's permission bits in "<control>/record" and answers on
// the loopback port the command line names.
//
// ZVCMDFILTER_CONTROL names a folder the test writes: "mode" (absent: "reply") is one of
//   reply  send the length of "<control>/reply", wait for "0" and a zero byte, send the reply;
//   bare   the same with the length text sent without a terminating zero;
//   zero   announce a length of 0;
//   short  announce the length and send half of the reply;
//   never  never connect;
//   road   send the printer's own reply: the filter opens an information session on its job's
//          device (the "usb" URI as "multi_usb_lumo", so the USB plug-in speaks the link on the
//          job's standard output and back channel), passes the command's XML with
//          Info_SendXmlData and answers with what the printer said. When no reply comes it
//          announces a length of 0 and fails the job with an "ERROR:" line.
// "await" makes it wait for "go" before it connects.
// Usage as a CUPS filter: zvcmdfilter job-id user title copies options [file]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "relay/command_file.h"
#include "relay/relay_api.h"

namespace {

std::string zReadAll(std::istream &in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string zControlFile(const std::string &control, const char *name) {
    std::ifstream in(control + "/" + name, std::ios::binary);
    return in ? zReadAll(in) : std::string();
}

void zRecord(const std::string &control, const std::string &text) {
    std::ofstream out(control + "/record", std::ios::app);
    out << text << "\n";
}

// A decimal number short enough for the conversions below.
bool zAllDigits(const std::string &text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool zSendAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The production driver folder, which the information service is loaded from.
constexpr const char *kDriverFolder = "/usr/lib/Zorvan/CUPS_QLMR";

// The printer's reply to the command, asked over this job's own USB link; nothing on failure.
std::optional<std::string> zAskPrinter(const std::string &control, long requestId,
                                       const std::string &xml, const std::string &locale) {
    const char *queue = std::getenv("PRINTER");
    const char *device = std::getenv("DEVICE_URI");
    const std::string_view usb = "usb";
    if (queue == nullptr || device == nullptr || std::string_view(device).substr(0, 3) != usb) {
        zRecord(control, "road: not a usb queue");
        return std::nullopt;
    }
    std::string uri = "multi_usb_lumo" + std::string(device + usb.size());
    char *ppd = std::getenv("PPD");
    InfoDeviceUriRecord record{uri.data(), ppd};
    InfoRelaySession *session = Info_Initialize(kDriverFolder, queue, locale.c_str(), 0, &record);
    if (session == nullptr) {
        zRecord(control, "road: no information session for " + uri);
        return std::nullopt;
    }
    char *reply = nullptr;
    uint32_t length = 0;
    const int result =
        Info_SendXmlData(session, xml.data(), long(xml.size()), &reply, &length, requestId);
    Info_Terminate(session);
    std::optional<std::string> out;
    if (result == 0 && reply != nullptr && length > 0) out.emplace(reply, length);
    std::free(reply);
    zRecord(control, out ? "road: printer replied " + std::to_string(length) + " bytes"
                         : "road: no reply from the printer (" + std::to_string(result) + ")");
    return out;
}

// The path in the job's "ZVCallCommandFileFilter" option (CUPS hands the options as
// "name=value" words separated by blanks); nothing when the option is missing.
std::optional<std::string> zCommandFilePath(const std::string &options) {
    const std::string key = std::string(zv::relay::kCommandFileOption) + "=";
    std::stringstream words(options);
    for (std::string word; words >> word;) {
        if (word.compare(0, key.size(), key) == 0 && word.size() > key.size())
            return word.substr(key.size());
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    const char *controlEnv = std::getenv("ZVCMDFILTER_CONTROL");
    if (controlEnv == nullptr) {
        std::fprintf(stderr, "ERROR: ZVCMDFILTER_CONTROL is not set\n");
        return 1;
    }
    const std::string control = controlEnv;
    const std::optional<std::string> path = zCommandFilePath(argv[5]);
    if (!path) {
        zRecord(control, "no command file option");
        return 1;
    }
    std::ifstream in(*path, std::ios::binary);
    struct stat info {};
    if (!in || ::stat(path->c_str(), &info) != 0) {
        zRecord(control, "cannot read the command file " + *path);
        return 1;
    }
    const std::string input = zReadAll(in);
    char permissions[8];
    std::snprintf(permissions, sizeof permissions, "%04o", unsigned(info.st_mode & 07777));

    // "#CUPS-COMMAND", the command line, then exactly the announced XML.
    const size_t first = input.find('\n');
    const size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos ||
        input.substr(0, first) != "#CUPS-COMMAND") {
        zRecord(control, "bad file");
        return 1;
    }
    const std::string line = input.substr(first + 1, second - first - 1);
    const std::string head = std::string(zv::relay::kCommandPrefix) + "CUPSQLM.SendXmlData.";
    if (line.compare(0, head.size(), head) != 0) {
        zRecord(control, "bad command " + line);
        return 1;
    }
    std::vector<std::string> fields;
    std::stringstream rest(line.substr(head.size()));
    for (std::string field; std::getline(rest, field, '.');) fields.push_back(field);
    if (fields.size() != 4 || !zAllDigits(fields[0]) || !zAllDigits(fields[1]) ||
        fields[2].empty() || !zAllDigits(fields[3])) {
        zRecord(control, "bad fields " + line);
        return 1;
    }
    const std::string xml = input.substr(second + 1);
    if (xml.size() != std::stoul(fields[1])) {
        zRecord(control, "bad length " + std::to_string(xml.size()));
        return 1;
    }
    zRecord(control, "id=" + fields[0] + " length=" + fields[1] + " locale=" + fields[2] +
                         " port=" + fields[3] + " xml=" + xml + " options=" + argv[5] +
                         " file-mode=" + permissions);

    // With "await" in the control folder the filter holds back until "go" appears (at most ten
    // seconds), so a test can have another peer reach the relay first.
    if (::access((control + "/await").c_str(), F_OK) == 0) {
        for (int i = 0; i < 1000 && ::access((control + "/go").c_str(), F_OK) != 0; ++i) {
            ::usleep(10000);
        }
    }
    std::string mode = zControlFile(control, "mode");
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == ' ')) mode.pop_back();
    if (mode == "never") return 0;
    std::string reply;
    bool failed = false;
    if (mode == "road") {
        const std::optional<std::string> printer =
            zAskPrinter(control, std::stol(fields[0]), xml, fields[2]);
        failed = !printer;
        reply = printer.value_or("");
        if (failed) mode = "zero";
    } else {
        reply = zControlFile(control, "reply");
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(fields[3])));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        zRecord(control, "cannot connect");
        return 1;
    }
    const std::string length = mode == "zero" ? "0" : std::to_string(reply.size());
    zSendAll(fd, length.c_str(), mode == "bare" ? length.size() : length.size() + 1);
    char go[2] = {};
    const bool answered = ::recv(fd, go, sizeof go, MSG_WAITALL) == 2 && go[0] == '0' && go[1] == 0;
    // Recorded before the reply goes, so the record is complete once the relay has the reply.
    zRecord(control, answered ? "answered" : "no go-ahead");
    if (answered && mode != "zero") {
        const size_t count = mode == "short" ? reply.size() / 2 : reply.size();
        zSendAll(fd, reply.data(), count);
    }
    ::close(fd);
    if (failed) {
        std::fprintf(stderr, "ERROR: the printer did not answer the command\n");
        return 1;
    }
    return 0;
}
