// A stand-in communication front end for the information service's tests. It notes every call
// as a line of the file named by ZVFAKECOMM_LOG and answers administrative requests with the
// text of the file named by ZVFAKECOMM_REPLY (no reply when unset) and the result in
// ZVFAKECOMM_RESULT; ZVFAKECOMM_ADMIN_START gives the result of the administrative start.
// With ZVFAKECOMM_REPLY_DIR each request ID answers from a text of its own: the file named by
// the ID in hex ("1b057"), or "1b057-<value>" when the request carries a "halftone_type" (else
// "handle") item and that file exists; ZVFAKECOMM_BODIES collects every request as "== <ID> <size>" and the body.
// ZVFAKECOMM_JOB_OUT, when set, names a file that collects the bytes of every job write.
// Built twice: once complete, once without commAdminGetStatus (ZVFAKE_LACK_STATUS).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct FakeContext {
    int dummy;
};

// Appends one line to the call log.
void zNote(const std::string &line) {
    const char *path = std::getenv("ZVFAKECOMM_LOG");
    if (path == nullptr) return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

// An integer from the environment, or the fallback.
int zEnvNumber(const char *name, int fallback) {
    const char *text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

}  // namespace

extern "C" {

void *commCreateContext(const char *queue, const char *uri, const char *folder, const char *locale,
                        int32_t mode, uintptr_t flags) {
    zNote(std::string("create ") + queue + " " + uri + " " + locale + " " + std::to_string(mode) +
          " " + std::to_string(flags));
    (void)folder;
    return new FakeContext{};
}
void commDeleteContext(void *context) {
    zNote("delete");
    delete static_cast<FakeContext *>(context);
}
int32_t commJobInitialize(void *, int32_t type) {
    zNote("jobInitialize " + std::to_string(type));
    return zEnvNumber("ZVFAKECOMM_JOB_INIT", 0);
}
int32_t commJobStart(void *) {
    zNote("jobStart");
    return 0;
}
int32_t commJobWrite(void *, const void *data, int32_t *length) {
    zNote("jobWrite " + std::to_string(*length));
    if (const char *out = std::getenv("ZVFAKECOMM_JOB_OUT"); out != nullptr && *length > 0) {
        std::ofstream(out, std::ios::app | std::ios::binary)
            .write(static_cast<const char *>(data), *length);
    }
    return 0;
}
int32_t commJobEnd(void *) {
    zNote("jobEnd");
    return 0;
}
void commJobTerminate(void *) {
    zNote("jobTerminate");
}
int32_t commAdminInitialize(void *, int32_t type) {
    zNote("adminInitialize " + std::to_string(type));
    return 0;
}
int32_t commAdminStart(void *) {
    zNote("adminStart");
    return zEnvNumber("ZVFAKECOMM_ADMIN_START", 0);
}
int32_t commAdminCtrl(void *, int32_t id, const char *data, int32_t size, char **reply,
                      int32_t *replySize) {
    std::ostringstream line;
    line << "ctrl 0x" << std::hex << id << std::dec << " " << size;
    if (data != nullptr)
        line << " " << std::string(data, static_cast<size_t>(size)).find("pdltype");
    zNote(line.str());
    std::string body = data != nullptr ? std::string(data, static_cast<size_t>(size)) : "";
    std::ostringstream hexId;
    hexId << std::hex << id;
    if (const char *bodies = std::getenv("ZVFAKECOMM_BODIES")) {
        std::ofstream(bodies, std::ios::app) << "== " << hexId.str() << " " << size << "\n"
                                             << body << "\n";
    }
    std::string perId;
    if (const char *folder = std::getenv("ZVFAKECOMM_REPLY_DIR")) {
        perId = std::string(folder) + "/" + hexId.str();
        for (const std::string key : {"halftone_type", "handle"}) {
            const std::string marker = "key=\"" + key + "\">";
            const size_t at = body.find(marker);
            if (at == std::string::npos) continue;
            const size_t from = at + marker.size();
            const std::string variant =
                perId + "-" + body.substr(from, body.find('<', from) - from);
            if (access(variant.c_str(), R_OK) == 0) perId = variant;
            break;
        }
        if (access(perId.c_str(), R_OK) != 0) perId.clear();
        if (perId.empty()) return zEnvNumber("ZVFAKECOMM_RESULT", 0);
    }
    const char *path = perId.empty() ? std::getenv("ZVFAKECOMM_REPLY") : perId.c_str();
    if (path != nullptr && reply != nullptr) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        *reply = static_cast<char *>(std::malloc(text.size() + 1));
        std::memcpy(*reply, text.data(), text.size());
        (*reply)[text.size()] = '\0';
        if (replySize != nullptr) *replySize = static_cast<int32_t>(text.size());
    }
    return zEnvNumber("ZVFAKECOMM_RESULT", 0);
}
#ifndef ZVFAKE_LACK_STATUS
int32_t commAdminGetStatus(void *, void *a, void *b) {
    zNote("status");
    return a == b ? 7 : 8;
}
#endif
int32_t commAdminEnd(void *) {
    zNote("adminEnd");
    return 0;
}
void commAdminTerminate(void *) {
    zNote("adminTerminate");
}
void *commAdminGetUtilHandle(void *) {
    return nullptr;
}
}
