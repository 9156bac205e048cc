// zvbidi-query: a settings program over the communication relay. It asks a queue's printer for
// its status or consumables through the relay's request routing, or fetches the printer
// information through a relay session on the queue's route URI and prints the option values and
// the cache files that came of it.
//
//   zvbidi-query [--driver-folder DIR] [--pdl TYPE] [--locale LOC] QUEUE status|consumables|info
//
// Exit codes: 0 done, 1 the query failed ("zvbidi-query: <why>" on standard error), 2 usage.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "devinfo/cache_path.h"
#include "relay/command_file.h"
#include "relay/relay_api.h"

namespace {

constexpr long kXmlCommandRequest = 0x1BE01;
constexpr const char *kDefaultDriverFolder = "/usr/lib/Zorvan/CUPS_QLMR";
constexpr const char *kDefaultLocale = "en";

// The two optional fields stay empty when not given, which tells main to look in the queue's PPD
// instead.
struct Arguments {
    std::optional<std::string> driverFolder;
    std::optional<std::string> pdlType;
    std::string locale = kDefaultLocale;
    std::string queue;
    std::string command;
};

int Usage() {
    std::fputs(
        "zvbidi-query: usage: zvbidi-query [--driver-folder DIR] [--pdl TYPE] [--locale LOC] "
        "QUEUE status|consumables|info\n",
        stderr);
    return 2;
}

// Returns the exit code along with printing, so a caller can end with return Fail(...).
int Fail(const std::string &why) {
    std::fprintf(stderr, "zvbidi-query: %s\n", why.c_str());
    return 1;
}

// Accepts options as --name=value or --name value, mixed freely with the positionals. None means a
// usage error; a repeated option keeps its last value.
std::optional<Arguments> ParseArguments(int argc, char **argv) {
    Arguments args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string> *target = nullptr;
        std::string *plain = nullptr;
        // Without an equals sign, find gives npos and the name is the whole argument. A positional
        // that contains one is still kept whole, as arg is what gets stored.
        std::string_view name = arg.substr(0, arg.find('='));
        if (name == "--driver-folder") target = &args.driverFolder;
        if (name == "--pdl") target = &args.pdlType;
        if (name == "--locale") plain = &args.locale;
        if (target == nullptr && plain == nullptr) {
            // A lone dash passes as a positional; anything longer that starts with a dash is an
            // unknown option.
            if (arg.size() > 1 && arg[0] == '-') return std::nullopt;
            positional.emplace_back(arg);
            continue;
        }
        std::string value;
        // For --pdl=HCB the name has 5 characters, so the value starts at index 6. In the other
        // form the next argument is consumed, even if it starts with a dash.
        if (name.size() < arg.size()) {
            value = std::string(arg.substr(name.size() + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return std::nullopt;
        }
        if (value.empty()) return std::nullopt;
        if (target != nullptr) *target = value;
        if (plain != nullptr) *plain = value;
    }
    if (positional.size() != 2) return std::nullopt;
    args.queue = positional[0];
    args.command = positional[1];
    if (args.command != "status" && args.command != "consumables" && args.command != "info") {
        return std::nullopt;
    }
    return args;
}

// What the queue's PPD says about the driver.
struct QueuePpd {
    std::optional<std::string> pdlType;
    std::optional<std::string> driverRoot;
    std::optional<std::string> printerInfoName;
};

// Copies the value, because the attribute's memory goes away with ppdClose. A missing attribute
// and one without a value both give none.
std::optional<std::string> PpdValue(ppd_file_t *ppd, const char *key) {
    ppd_attr_t *attr = ppdFindAttr(ppd, key, nullptr);
    if (attr == nullptr || attr->value == nullptr) return std::nullopt;
    return std::string(attr->value);
}

// cupsGetPPD leaves a temporary copy of the PPD on disk that the caller has to delete.
std::optional<QueuePpd> ReadQueuePpd(const std::string &queue) {
    const char *file = cupsGetPPD(queue.c_str());
    if (file == nullptr) return std::nullopt;
    const std::string path = file;
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    // Removed before the null check, so the temporary file also goes when parsing fails;
    // ppdOpenFile has finished reading it by then.
    unlink(path.c_str());
    if (ppd == nullptr) return std::nullopt;
    // The initialisers follow the field order of QueuePpd, and all three are strings, so a swap
    // would still compile.
    QueuePpd values{PpdValue(ppd, "ZVPDLType"), PpdValue(ppd, "ZVDriverRootPath"),
                    PpdValue(ppd, "ZVPrinterInfoName")};
    ppdClose(ppd);
    return values;
}

std::optional<std::string> QueueDeviceUri(const std::string &queue) {
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (dest == nullptr) return std::nullopt;
    std::optional<std::string> uri;
    if (const char *found = cupsGetOption("device-uri", dest->num_options, dest->options)) {
        // Copied into a string here, since found points into dest, which is freed below.
        uri = found;
    }
    cupsFreeDests(1, dest);
    return uri;
}

// A loopback port nobody listens on now, for the command-file route's reply.
std::optional<int> FreeLoopbackPort() {
    // The port in address stays 0, so bind lets the kernel pick one and getsockname reads it back.
    // The descriptor closes on return, which releases the port for the relay to use.
    zv::base::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return std::nullopt;
    }
    return ntohs(address.sin_port);
}

// Sends one numbered command as a small XML dictionary and prints the reply as it came. The number
// is the only part of the request that differs between status (0) and consumables (1).
int QueryXmlCommand(const Arguments &args, const std::string &driverFolder,
                    const std::string &pdlType, int command) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dict><long key=\"Command\">" +
        std::to_string(command) + "</long></dict>";
    const std::optional<int> port = FreeLoopbackPort();
    if (!port) return Fail("no loopback port for the reply");
    char *reply = nullptr;
    uint32_t replyLength = 0;
    const int result = selectSendFunctionFromPdlType(
        args.queue.c_str(), nullptr, kXmlCommandRequest, xml.c_str(), long(xml.size()), &reply,
        &replyLength, args.locale.c_str(), driverFolder.c_str(), *port, pdlType.c_str());
    // A zero result without a reply is a failure as well. The reply is ours to free on both paths,
    // and free accepts null.
    if (result != 0 || reply == nullptr) {
        std::free(reply);
        return Fail("the printer of " + args.queue + " did not answer (result " +
                    std::to_string(result) + ")");
    }
    // The reply's extent comes from replyLength, not from a terminating zero.
    const std::string_view text(reply, replyLength);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    std::free(reply);
    // Output is buffered, so a full disk or closed pipe may show only at the flush; checking it
    // turns a lost reply into exit code 1.
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the reply");
}

// The route's PDL type as the relay's routing chooses it: "HCB" types keep theirs, "HB" types
// route without one.
std::optional<const char *> RoutePdlType(const std::string &pdlType) {
    if (pdlType.compare(0, 3, "HCB") == 0) return pdlType.c_str();
    // This null is a held value, not an empty optional: the route exists but carries no type. Only
    // nullopt means there is no route. In the case above, the pointer borrows from pdlType, which
    // must outlive it.
    if (pdlType.compare(0, 2, "HB") == 0) return nullptr;
    return std::nullopt;
}

struct RelaySessionCloser {
    void operator()(InfoRelaySession *session) const { Info_Terminate(session); }
};

// Hands the list back through the session that made it, so an owner has to go out of scope before
// its session does.
struct OptionListOwner {
    InfoRelaySession *session;
    OptionListItem *list = nullptr;
    ~OptionListOwner() {
        if (list != nullptr) Info_DestroyUpdatedOptions(session, list);
    }
};

// Goes from the queue's device URI to a route URI, opens a relay session on it, updates the
// options twice, then lists the cache folder. Each step needs the one before, and the first
// failure ends the query with its reason.
int QueryPrinterInfo(const Arguments &args, const std::string &driverFolder,
                     const std::string &pdlType, const std::optional<std::string> &infoName) {
    const std::optional<const char *> routePdl = RoutePdlType(pdlType);
    if (!routePdl) return Fail("PDL type " + pdlType + " has no route to the printer");
    const std::optional<std::string> deviceUri = QueueDeviceUri(args.queue);
    if (!deviceUri) return Fail("queue " + args.queue + " has no device URI");
    char *route = nullptr;
    if (makeRouteDeviceURI(deviceUri->c_str(), &route, *routePdl) != 0) {
        return Fail("cannot make the route URI of " + *deviceUri);
    }
    // The record only points at route, so route is freed after Info_Initialize has returned, once
    // its text is saved for the error message.
    InfoDeviceUriRecord record{route, nullptr};
    std::unique_ptr<InfoRelaySession, RelaySessionCloser> session(
        Info_Initialize(driverFolder.c_str(), args.queue.c_str(), args.locale.c_str(), 0, &record));
    const std::string routeText = route;
    std::free(route);
    if (!session) return Fail("no information session on " + routeText);

    // The forced update fetches from the printer and rewrites the cache; the unforced one then
    // reads what was cached, which is what the options a queue gets are made of.
    for (const uint8_t force : {uint8_t(1), uint8_t(0)}) {
        // Declared inside the loop so that each pass releases its list before the next one starts,
        // also on the early return.
        OptionListOwner options{session.get()};
        const int result = Info_CreateUpdatedOptions(session.get(), force, "0000", &options.list);
        if (result != 0) {
            return Fail(std::string(force ? "forced" : "cached") +
                        " printer information failed (result " + std::to_string(result) + ")");
        }
        // The forced pass matters for its effect on the cache; its list is dropped unprinted.
        if (force) continue;
        for (const OptionListItem *item = options.list; item != nullptr; item = item->next) {
            // Items without a key are skipped, while a key without a value prints as key= with
            // nothing after it.
            if (item->key == nullptr) continue;
            std::printf("%s=%s\n", item->key, item->value != nullptr ? item->value : "");
        }
    }
    const std::optional<std::string> folder =
        zv::devinfo::CacheFolderPath(driverFolder, args.queue, infoName);
    if (!folder) return Fail("no cache folder for " + args.queue);
    std::vector<std::string> names;
    std::error_code error;
    // If the folder cannot be opened, error is set and the iterator equals the end, so the loop is
    // skipped and the check below reports it.
    for (const auto &entry : std::filesystem::directory_iterator(*folder, error)) {
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    if (error) return Fail("cannot read the cache folder " + *folder);
    // Directory order is unspecified; sorting makes the output repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) std::printf("%s\n", name.c_str());
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the option values");
}

}  // namespace

int main(int argc, char **argv) {
    const std::optional<Arguments> args = ParseArguments(argc, argv);
    if (!args) return Usage();
    std::optional<QueuePpd> ppd;
    // The PPD is read only when something has to come from it. With both --pdl and --driver-folder
    // given, status and consumables work without one, but info always needs it for the printer
    // info name.
    if (!args->pdlType || !args->driverFolder || args->command == "info") {
        ppd = ReadQueuePpd(args->queue);
        if (!ppd) return Fail("cannot read the PPD of queue " + args->queue);
    }
    // The command line wins over the PPD, and the PPD over the built-in default.
    const std::string driverFolder = args->driverFolder       ? *args->driverFolder
                                     : ppd && ppd->driverRoot ? *ppd->driverRoot
                                                              : kDefaultDriverFolder;
    std::string pdlType;
    if (args->pdlType) {
        pdlType = *args->pdlType;
    } else if (ppd->pdlType) {
        // ppd is set whenever this branch is reached, because a missing --pdl forced the read
        // above. Unlike the driver folder, the type has no default, so its absence ends the
        // program.
        pdlType = *ppd->pdlType;
    } else {
        return Fail("the PPD of queue " + args->queue + " names no ZVPDLType");
    }
    if (args->command == "status") return QueryXmlCommand(*args, driverFolder, pdlType, 0);
    if (args->command == "consumables") return QueryXmlCommand(*args, driverFolder, pdlType, 1);
    // ParseArguments let through three commands only, so what remains here is info.
    return QueryPrinterInfo(*args, driverFolder, pdlType,
                            ppd ? ppd->printerInfoName : std::nullopt);
}
