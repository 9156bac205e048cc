// User-management and department checks. The printer decides; the last result is kept so that a
// settings program can ask again without it. That result sits in the calling user's own settings
// folder of the queue (0600, the user's), never in the shared cache folder: a file anyone could
// write would let anyone forge a pass, and the name and department ID are only encoded. The
// password is kept as a yescrypt string with a fresh salt per write, never in clear.
#include "devinfo/info_management.h"

#include <crypt.h>
#include <string.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "devinfo/info_api.h"
#include "devinfo/info_cache.h"
#include "devinfo/info_documents.h"
#include "devinfo/info_session.h"
#include "devinfo/info_settings.h"

namespace {

using zv::devinfo::CheckKind;

constexpr long kUserCheckRequest = 0x1b007;
constexpr long kDepartmentCheckRequest = 0x1b003;
constexpr long kManagementRequest = 0x1b005;
constexpr const char *kDigestPrefix = "$y$";

// The item names of a result document of each kind.
struct ResultItems {
    const char *name;
    const char *password;
};

ResultItems zItems(CheckKind kind) {
    return kind == CheckKind::User ? ResultItems{"user_name", "user_password"}
                                   : ResultItems{"id", "password"};
}

// crypt's work area holds the password on its way through; it is wiped before it goes.
struct CryptArea {
    crypt_data data{};
    ~CryptArea() { explicit_bzero(&data, sizeof data); }
};

// A request document whose texts may include a password: wiped when it goes.
struct SecretText {
    std::string text;
    ~SecretText() {
        if (!text.empty()) explicit_bzero(text.data(), text.size());
    }
};

// Equal strings, in a time that does not depend on where they differ.
bool zSameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Sends a check request and hands the reply to read; false when nothing readable came back.
template <typename ReadReply>
bool zAsk(InfoSessionRec &session, long requestId, const SecretText &request, ReadReply read) {
    char *reply = nullptr;
    long length = 0;
    const int result = zv::devinfo::BidiControl(
        session, requestId, request.text.empty() ? nullptr : request.text.c_str(),
        static_cast<long>(request.text.size()), &reply, &length, true);
    if (result != 0 || reply == nullptr) {
        std::free(reply);
        return false;
    }
    zv::devinfo::DocumentReader reader(session.bidi,
                                       std::string_view(reply, static_cast<size_t>(length)));
    const bool ok = reader.valid() && read(reader);
    std::free(reply);
    return ok;
}

// zCheckUserManagement and zCheckManagement: 1 when the printer passed the credentials.
uint8_t zCheck(InfoSession session, CheckKind kind, const char *name, const char *password,
               char **convertedId) {
    if (session == nullptr || name == nullptr || password == nullptr || session->twoWay != 1 ||
        session->bidi == nullptr) {
        return 0;
    }
    const bool user = kind == CheckKind::User;
    SecretText request{
        user ? zv::devinfo::TextRequest(session->bidi, {{"authentication_user", name},
                                                        {"check_user_password", password}})
             : zv::devinfo::TextRequest(session->bidi,
                                        {{"check_id", name}, {"check_password", password}})};
    if (request.text.empty()) return 0;
    uint8_t passed = 0;
    zAsk(*session, user ? kUserCheckRequest : kDepartmentCheckRequest, request,
         [&](zv::devinfo::DocumentReader &reader) {
             const auto result = reader.Long("check_result");
             if (!result || *result != 0) return true;
             passed = 1;
             if (convertedId == nullptr || reader.Long("converted_id_get").value_or(0) == 0) {
                 return true;
             }
             if (const auto converted = reader.String("converted_id")) {
                 if (char *copy = zv::devinfo::CopyOut(*converted)) *convertedId = copy;
             }
             return true;
         });
    return passed;
}

// Writes a check's outcome as the calling user's last result; a failure leaves the old one.
void zWriteResult(const InfoSessionRec &session, CheckKind kind, const char *name,
                  const char *password, bool passed) {
    if (!session.cacheFolder || session.bidi == nullptr) return;
    const auto login = zv::devinfo::ProcessUserName();
    if (!login) return;
    const auto document =
        zv::devinfo::CheckResultDocument(session.bidi, kind, name, password, passed);
    if (!document) return;
    zv::devinfo::WriteUserFile(session, login->c_str(), zv::devinfo::kCheckResultFileName,
                               *document);
}

uint8_t zCheckAndWrite(InfoSession session, CheckKind kind, const char *name,
                       const char *password) {
    if (session == nullptr || name == nullptr || password == nullptr) return 0;
    const uint8_t passed = zCheck(session, kind, name, password, nullptr);
    zWriteResult(*session, kind, name, password, passed == 1);
    return passed;
}

uint8_t zFromCache(InfoSession session, CheckKind kind, const char *name, const char *password) {
    if (session == nullptr || name == nullptr || password == nullptr || !session->cacheFolder ||
        session->bidi == nullptr) {
        return 0;
    }
    const auto login = zv::devinfo::ProcessUserName();
    if (!login) return 0;
    const auto document =
        zv::devinfo::ReadUserFile(*session, login->c_str(), zv::devinfo::kCheckResultFileName);
    if (!document) return 0;
    return zv::devinfo::CachedCheckPassed(session->bidi, *document, kind, name, password) ? 1 : 0;
}

}  // namespace

namespace zv::devinfo {

std::optional<std::string> PasswordDigest(const char *password) {
    if (password == nullptr) return std::nullopt;
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: libcrypt draws the salt from the system's generator.
    if (crypt_gensalt_rn(kDigestPrefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        return std::nullopt;
    }
    auto area = std::make_unique<CryptArea>();
    const char *digest = crypt_rn(password, setting, &area->data, sizeof area->data);
    if (digest == nullptr || digest[0] == '*') return std::nullopt;
    return std::string(digest);
}

bool PasswordMatches(const char *password, std::string_view digest) {
    // Only the slow, salted method is taken; a stored string of another would let a fast hash
    // (or none) stand in for it.
    if (password == nullptr || digest.rfind(kDigestPrefix, 0) != 0 ||
        digest.size() >= CRYPT_OUTPUT_SIZE || digest.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string setting(digest);
    auto area = std::make_unique<CryptArea>();
    const char *again = crypt_rn(password, setting.c_str(), &area->data, sizeof area->data);
    if (again == nullptr || again[0] == '*') return false;
    return zSameBytes(again, digest);
}

std::optional<std::string> CheckResultDocument(BidiHandle bidi, CheckKind kind, const char *name,
                                               const char *password, bool passed) {
    if (name == nullptr || password == nullptr) return std::nullopt;
    const auto digest = PasswordDigest(password);
    if (!digest) return std::nullopt;
    const ResultItems items = zItems(kind);
    DocumentWriter writer(bidi);
    if (!writer.valid()) return std::nullopt;
    if (!writer.Encoded(items.name, name) || !writer.String(items.password, *digest) ||
        !writer.Long("result", passed ? 1 : 0)) {
        return std::nullopt;
    }
    return writer.Finish();
}

bool CachedCheckPassed(BidiHandle bidi, std::string_view document, CheckKind kind,
                       std::string_view name, const char *password) {
    DocumentReader reader(bidi, document);
    if (!reader.valid()) return false;
    const ResultItems items = zItems(kind);
    const auto stored = reader.Decoded(items.name);
    if (!stored || *stored != name) return false;
    const auto result = reader.Long("result");
    if (!result || *result == 0) return false;
    // The slow digest last: only a passed result of this very name is worth it.
    const auto digest = reader.String(items.password);
    return digest && PasswordMatches(password, *digest);
}

}  // namespace zv::devinfo

extern "C" uint8_t Info_Duplex_CheckUserManagement(InfoSession session, const char *userName,
                                                   const char *password) {
    return zCheck(session, CheckKind::User, userName, password, nullptr);
}

extern "C" uint8_t Info_Duplex_CheckManagement(InfoSession session, const char *departmentId,
                                               const char *password, char **convertedId) {
    return zCheck(session, CheckKind::Department, departmentId, password, convertedId);
}

extern "C" uint8_t Info_Duplex_CheckUserManagementAndWriteCache(InfoSession session,
                                                                const char *userName,
                                                                const char *password) {
    return zCheckAndWrite(session, CheckKind::User, userName, password);
}

extern "C" uint8_t Info_Duplex_CheckManagementAndWriteCache(InfoSession session,
                                                            const char *departmentId,
                                                            const char *password) {
    return zCheckAndWrite(session, CheckKind::Department, departmentId, password);
}

extern "C" uint8_t Info_GetCheckUserManagementResultFromCache(InfoSession session,
                                                              const char *userName,
                                                              const char *password) {
    return zFromCache(session, CheckKind::User, userName, password);
}

extern "C" uint8_t Info_GetCheckManagementResultFromCache(InfoSession session,
                                                          const char *departmentId,
                                                          const char *password) {
    return zFromCache(session, CheckKind::Department, departmentId, password);
}

extern "C" uint8_t Info_Duplex_EnableManagement(InfoSession session) {
    if (session == nullptr || session->twoWay != 1 || session->bidi == nullptr) return 0;
    uint8_t enabled = 0;
    zAsk(*session, kManagementRequest, SecretText{}, [&](zv::devinfo::DocumentReader &reader) {
        enabled = reader.Long("management").value_or(0) != 0 ? 1 : 0;
        return true;
    });
    return enabled;
}
