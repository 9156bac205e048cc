// The XML documents the service keeps in files of its own (stored settings, check results):
// written and read item by item through the wrapper library, texts in their stored form.
#ifndef ZV_DEVINFO_INFO_DOCUMENTS_H
#define ZV_DEVINFO_INFO_DOCUMENTS_H

#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "comm/common/bidi_handle.h"

namespace zv::devinfo {

// One of these documents is a few hundred bytes; anything far bigger is not one of ours.
inline constexpr off_t kSettingsFileLimit = 1024 * 1024;

// The stored text form (each byte complemented, then Base64) and back; none when it fails.
std::optional<std::string> EncodeStoredText(std::string_view text);
std::optional<std::string> DecodeStoredText(std::string_view encoded);

// The XML writer of a settings document, released when it goes.
class DocumentWriter {
public:
    explicit DocumentWriter(BidiHandle bidi) : bidi_(bidi), writer_(Bidi_zvxmlwrapSet_New(bidi)) {}
    ~DocumentWriter() {
        if (writer_ != nullptr) Bidi_zvxmlwrapSet_Destroy(bidi_, writer_, nullptr, nullptr, 0);
    }
    DocumentWriter(const DocumentWriter &) = delete;
    DocumentWriter &operator=(const DocumentWriter &) = delete;
    bool valid() const { return writer_ != nullptr; }
    bool Long(const char *key, long value) {
        return Bidi_zvxmlwrapSet_Long(bidi_, writer_, key, value) == 0;
    }
    bool String(const char *key, std::string_view text) {
        return Bidi_zvxmlwrapSet_String(bidi_, writer_, key, text.data(),
                                        static_cast<int>(text.size()), "UTF-8") == 0;
    }
    // zSetEncodedString: the field in its stored text form.
    bool Encoded(const char *key, std::string_view text) {
        const auto encoded = EncodeStoredText(text);
        return encoded && String(key, *encoded);
    }
    std::optional<std::string> Finish() {
        char *text = nullptr;
        int length = 0;
        const int result = Bidi_zvxmlwrapSet_Destroy(bidi_, writer_, &text, &length, 0);
        writer_ = nullptr;
        std::optional<std::string> document;
        if (result == 0 && text != nullptr && length > 0) {
            document.emplace(text, static_cast<size_t>(length));
        }
        std::free(text);
        return document;
    }

private:
    BidiHandle bidi_;
    ZvXmlWriter *writer_;
};

// The XML reader of a settings document, released when it goes.
class DocumentReader {
public:
    DocumentReader(BidiHandle bidi, std::string_view document)
        : bidi_(bidi),
          reader_(document.empty() || document.size() > static_cast<size_t>(kSettingsFileLimit)
                      ? nullptr
                      : Bidi_zvxmlwrapGet_New(bidi, document.data(),
                                              static_cast<int>(document.size()))) {}
    ~DocumentReader() {
        if (reader_ != nullptr) Bidi_zvxmlwrapGet_Destroy(bidi_, reader_);
    }
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;
    bool valid() const { return reader_ != nullptr; }
    std::optional<long> Long(const char *key) {
        long value = 0;
        if (Bidi_zvxmlwrapGet_Long(bidi_, reader_, key, &value, 0) == 0) return std::nullopt;
        return value;
    }
    std::optional<std::string> String(const char *key) {
        char *text = nullptr;
        int length = 0;
        if (Bidi_zvxmlwrapGet_String(bidi_, reader_, key, &text, &length, "UTF-8", nullptr) == 0) {
            std::free(text);
            return std::nullopt;
        }
        std::string value = text == nullptr || length <= 0
                                ? std::string()
                                : std::string(text, static_cast<size_t>(length));
        std::free(text);
        return value;
    }
    // zGetDecodedString: an item that must be present with a value, decoded.
    std::optional<std::string> Decoded(const char *key) {
        const auto text = String(key);
        if (!text || text->empty()) return std::nullopt;
        return DecodeStoredText(*text);
    }
    // An encoded item that may be missing or empty (the empty text then); none when it does not
    // decode.
    std::optional<std::string> DecodedOrEmpty(const char *key) {
        const auto text = String(key);
        if (!text || text->empty()) return std::string();
        return DecodeStoredText(*text);
    }

private:
    BidiHandle bidi_;
    ZvXmlReader *reader_;
};

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_DOCUMENTS_H
