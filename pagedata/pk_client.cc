#include "pagedata/pk_client.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/child_process.h"
#include "pkmodule/option_list.h"
#include "pkmodule/page_info.h"

namespace {

// The fallback knows the first 21 media names and the first 4 custom sizes of the packet
// module's tables; other "MediaSize" values leave the page size of the "ps:" part in force.
constexpr std::size_t kFallbackMediaNames = 21;
constexpr std::size_t kFallbackCustomSizes = 4;

bool zIsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void zSkipSpace(std::string_view &text) {
    while (!text.empty() && zIsSpace(text.front())) {
        text.remove_prefix(1);
    }
}

bool zProgram(const ZvpkClient *client) {
    return client != nullptr && client->mode == kZvpkModeProgram;
}

// Writes a command frame; a failed write means the program is gone.
int zWrite(ZvpkClient &client, std::uint16_t code, std::span<const std::uint8_t> payload) {
    if (client.broken) {
        return -1;
    }
    if (payload.size() > zvpipe::kMaxPayload) {
        return -1;
    }
    if (zvprocWriteCommand(client.pipes, code, payload) != 0) {
        client.broken = true;
        return -1;
    }
    return 0;
}

// One command and its reply; the reply's result or -1.
int zRequest(ZvpkClient &client, std::uint16_t code, std::span<const std::uint8_t> payload = {},
             std::vector<std::uint8_t> *reply = nullptr) {
    if (zWrite(client, code, payload) != 0) {
        return -1;
    }
    return zvprocCheckResponse(client.pipes, code, nullptr, reply);
}

// Sends one piece of page data: its count, the bytes on the data pipe, then the reply, which
// tells how the previous piece went.
int zSendPiece(ZvpkClient &client, std::span<const std::uint8_t> piece) {
    const std::vector<std::uint8_t> count = zvpipe::data_count_payload(piece.size());
    if (zWrite(client, zvpipe::kPageData, count) != 0) {
        return -1;
    }
    if (zvprocWriteData(client.pipes, piece) != 0) {
        client.broken = true;
        return -1;
    }
    if (zvprocCheckResponse(client.pipes, zvpipe::kPageData, nullptr, nullptr) != 0) {
        client.dataFailed = true;
        return -1;
    }
    return 0;
}

// True once the job's page data can no longer arrive whole.
bool zDataLost(const ZvpkClient &client) {
    return zProgram(&client) ? client.dataFailed || client.broken : client.outputFailed;
}

// Bytes that leave without being gathered: one piece to the program, or written to the output.
int zPassOn(ZvpkClient &client, std::span<const std::uint8_t> bytes) {
    if (zProgram(&client)) {
        return zSendPiece(client, bytes);
    }
    if (zvprocWriteAll(client.outputFd, bytes) != 0) {
        client.outputFailed = true;
        return -1;
    }
    return 0;
}

// Hands on what was gathered. The program's piece is dropped only when it was accepted (a
// failed piece is dropped by the next call, the job's data being incomplete by then); the
// fallback's bytes are dropped either way, and a failed write sticks.
int zEmptyGathered(ZvpkClient &client) {
    if (zProgram(&client)) {
        if (client.dataFailed) {
            client.gathered.clear();
            return -1;
        }
        if (client.gathered.empty()) {
            return 0;
        }
        if (zSendPiece(client, client.gathered) != 0) {
            return -1;
        }
        client.gathered.clear();
        return 0;
    }
    if (!client.gathered.empty() && !client.outputFailed &&
        zvprocWriteAll(client.outputFd, client.gathered) != 0) {
        client.outputFailed = true;
    }
    client.gathered.clear();
    return client.outputFailed ? -1 : 0;
}

// Flush, next page or end of output after the gathered data; what cannot be written is logged.
int zDataCommand(ZvpkClient &client, std::uint16_t code, const char *name) {
    if (zWrite(client, code, {}) != 0) {
        std::fprintf(stderr, "ERROR: zvpklib -->%s\n\n", name);
        return -1;
    }
    const int result = zvprocCheckResponse(client.pipes, code, nullptr, nullptr);
    if (result != 0) {
        client.dataFailed = true;
    }
    return client.dataFailed ? -1 : result;
}

// Flush or end of output: the gathered data goes first, and the command follows whatever became
// of it. The fallback writes what it gathered.
int zGatheredThen(ZvpkClient *client, std::uint16_t code, const char *name) {
    if (client == nullptr) {
        return -1;
    }
    const int emptied = zEmptyGathered(*client);
    if (!zProgram(client)) {
        return emptied;
    }
    return zDataCommand(*client, code, name);
}

int zSetAttr(ZvpkClient *client, std::uint16_t code, const char *text) {
    if (client == nullptr || text == nullptr) {
        return -1;
    }
    if (!zProgram(client)) {
        return parse_fallback_option(&client->options, text);
    }
    const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t *>(text),
                                                std::strlen(text) + 1);
    return zRequest(*client, code, payload);
}

}  // namespace

int parse_fallback_option(OptionList **list, const char *text) {
    if (list == nullptr || text == nullptr) {
        return -1;
    }
    std::string_view rest(text);
    bool updf = false;
    while (!rest.empty()) {
        zSkipSpace(rest);
        if (rest.starts_with("ps:")) {
            rest.remove_prefix(3);
            updf = false;
        } else if (rest.starts_with("updf:")) {
            rest.remove_prefix(5);
            updf = true;
        }
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string key(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);
        zSkipSpace(rest);
        const std::size_t semicolon = rest.find(';');
        const std::string value(rest.substr(0, semicolon));
        rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);

        if (!updf) {
            option_list_add(list, key.c_str(), value.c_str(), 0);
        } else if (key == "MediaSize") {
            std::optional<std::string_view> page = media_page_name(value, kFallbackMediaNames);
            if (!page && value.starts_with("custom")) {
                page = custom_size_page_name(value, kFallbackCustomSizes);
            }
            if (page) {
                option_list_add(list, "PageSize", std::string(*page).c_str(), 1);
            }
        } else if (key == "MediaPageRotation") {
            option_list_add(list, "Orientation", value.c_str(), 1);
        } else {
            option_list_add(list, key.c_str(), value.c_str(), 1);
        }
    }
    return 0;
}

ZvpkClient *zvpkNew(int format, int outputFd) {
    auto *client = new (std::nothrow) ZvpkClient;
    if (client == nullptr) {
        return nullptr;
    }
    client->outputFd = outputFd;
    // The program starts while the probe runs: both load the same libraries, and the job would
    // otherwise wait for one start after the other. A program the probe turns down is killed
    // before it gets any command, and the fallback serves the job.
    // A program the probe could not even be started with (missing, not executable) is not
    // started a second time only to be killed.
    ZvpkProbe probe = zvprocStartProbe();
    const bool started = probe.child.running() &&
                         zvprocCreateProcess(client->process, client->pipes, format, outputFd) == 0;
    if (zvprocProbeResult(probe) == 1) {
        if (!started) {
            delete client;
            return nullptr;
        }
        client->mode = kZvpkModeProgram;
    } else if (started) {
        // Killed and reaped before its pipes close: a program that saw end of file first could
        // act on it and write into the output the fallback is about to use. The owner kills the
        // unwaited child and reaps it.
        (void)zv::base::ChildProcess::Adopt(std::exchange(client->process, -1));
        for (int *fd : {&client->pipes.commandFd, &client->pipes.replyFd, &client->pipes.dataFd}) {
            close(*fd);
            *fd = -1;
        }
    }
    // After the program started: it must not inherit the blocked signal.
    client->quiet.Begin();
    return client;
}

void zvpkDestroy(ZvpkClient *client) {
    if (client == nullptr) {
        return;
    }
    if (zProgram(client)) {
        zWrite(*client, zvpipe::kEnd, {});
        // Closing our ends first lets a program that missed the end command see end of file.
        for (int *fd : {&client->pipes.commandFd, &client->pipes.replyFd, &client->pipes.dataFd}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        if (client->process > 0) (void)zv::base::ChildProcess::Adopt(client->process).Wait();
    } else {
        zEmptyGathered(*client);
    }
    client->quiet.End();
    option_list_free(client->options);
    delete client;
}

int zvpkSetJobAttr(ZvpkClient *client, const char *text) {
    return zSetAttr(client, zvpipe::kJobAttributes, text);
}

int zvpkSetDocAttr(ZvpkClient *client, const char *text) {
    return zSetAttr(client, zvpipe::kDocumentAttributes, text);
}

int zvpkSetPageAttr(ZvpkClient *client, const char *text) {
    return zSetAttr(client, zvpipe::kPageAttributes, text);
}

int zvpkStartOutput(ZvpkClient *client) {
    if (client == nullptr) {
        return -1;
    }
    return zProgram(client) ? zRequest(*client, zvpipe::kStartOutput) : 0;
}

int zvpkSendData(ZvpkClient *client, std::span<const std::uint8_t> bytes) {
    if (client == nullptr) {
        return -1;
    }
    if (zDataLost(*client)) {
        return -1;
    }
    // Page data arrive a band header and a band at a time: gathering them saves most of the
    // commands, replies and writes.
    if (client->gathered.size() + bytes.size() > kZvpkGatherSize && zEmptyGathered(*client) != 0) {
        return -1;
    }
    if (bytes.size() < kZvpkGatherSize) {
        try {
            if (client->gathered.capacity() == 0) client->gathered.reserve(kZvpkGatherSize);
            client->gathered.insert(client->gathered.end(), bytes.begin(), bytes.end());
            return 0;
        } catch (const std::bad_alloc &) {
            // Handed on straight away below, after what was gathered.
            if (zEmptyGathered(*client) != 0) return -1;
        }
    }
    return zPassOn(*client, bytes);
}

int zvpkFlushSendData(ZvpkClient *client) {
    return zGatheredThen(client, zvpipe::kFlushData, "zvpkFlushSendData");
}

int zvpkNextPage(ZvpkClient *client) {
    if (client == nullptr) {
        return -1;
    }
    if (!zProgram(client)) {
        ++client->pageCounter;
        return zEmptyGathered(*client);
    }
    if (zEmptyGathered(*client) != 0) {
        return -1;
    }
    return zDataCommand(*client, zvpipe::kNextPage, "zvpkNextPage");
}

int zvpkEndOutput(ZvpkClient *client) {
    return zGatheredThen(client, zvpipe::kEndOutput, "zvpkEndOutput");
}

int zvpkGetPageInfo(ZvpkClient *client, PageInfoRecord *record) {
    if (client == nullptr || record == nullptr) {
        return -1;
    }
    if (!zProgram(client)) {
        zvpipe::page_info_from_options(client->options, *record);
        return 0;
    }
    std::vector<std::uint8_t> reply;
    const int result = zRequest(*client, zvpipe::kPageInformation, {}, &reply);
    if (result != 0 || reply.empty()) {
        return result;
    }
    zvpipe::parse_page_info(
        std::string_view(reinterpret_cast<const char *>(reply.data()), reply.size()), record);
    return 0;
}

int zvpkGetCalibData(ZvpkClient *client, const OptionlistEntry *options) {
    if (client == nullptr || options == nullptr || !zProgram(client)) {
        return -1;
    }
    std::string text;
    for (const OptionlistEntry *node = options; node != nullptr; node = node->next) {
        if (node->key == nullptr || node->value == nullptr) {
            continue;
        }
        // A ";" inside a key or value would shift every later name onto a value and let the
        // submitter of the job name settings of their own; such an option is left out.
        if (std::strchr(node->key, ';') != nullptr || std::strchr(node->value, ';') != nullptr) {
            continue;
        }
        text.append(node->key).append(";").append(node->value).append(";");
        if (text.size() >= kZvpkCalibPayloadSize) {
            return -1;  // a cut request would pair names and values wrongly
        }
    }
    std::vector<std::uint8_t> payload(kZvpkCalibPayloadSize, 0);
    std::copy(text.begin(), text.end(), payload.begin());
    return zRequest(*client, zvpipe::kCalibrationData, payload);
}

int zvpkGetDigregData(ZvpkClient *client, zvpipe::RegistrationGaps *record) {
    if (client == nullptr || record == nullptr || !zProgram(client)) {
        return -1;
    }
    std::vector<std::uint8_t> reply;
    const int result = zRequest(*client, zvpipe::kRegistrationGaps, {}, &reply);
    if (result == 0 && !reply.empty()) {
        std::memcpy(record->data(), reply.data(), std::min(reply.size(), sizeof *record));
    }
    return result;
}

int zvpkSetTime(ZvpkClient *client) {
    if (client == nullptr || !zProgram(client)) {
        return -1;
    }
    return zRequest(*client, zvpipe::kSetDeviceClock);
}
