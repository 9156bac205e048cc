/*
 * Gives the request handlers their common steps: find the device record, read the request items,
 * pass plug-in results through the error clearing, and write the reply items. A handler gets its
 * record first, since reading and writing both need it. Item lists are copied only for the length
 * of a call, so what the items point to must outlive that call.
 */
#include "comm/linker/request_common.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/device/bidi_common.h"

namespace zv::comm {

BidiCommonRec *RequestRecord(CommContext *context) {
    if (context == nullptr || context->bidiRec == nullptr) return nullptr;
    return context->bidiRec->common;
}

BidiCommonRec *RequestRecord(CommContext *context, char **replyText, int32_t *replyLength) {
    if (replyText == nullptr || replyLength == nullptr) return nullptr;
    return RequestRecord(context);
}

int32_t Cleared(int32_t result) {
    return bidi_common_clear_ordo_error(result);
}

int32_t ReadRequest(BidiCommonRec *record, const char *requestXml, int32_t requestLength,
                    std::initializer_list<BidiXmlItem> items) {
    if (requestXml == nullptr || requestLength <= 0) return -1;
    const std::vector<BidiXmlItem> list(items);
    return bidi_common_readxmldata(record, requestXml, requestLength, list.data(),
                                   static_cast<int>(list.size()));
}

int32_t WriteReply(BidiCommonRec *record, std::initializer_list<BidiXmlItem> items,
                   char **replyText, int32_t *replyLength) {
    const std::vector<BidiXmlItem> list(items);
    return bidi_common_makexmldata(record, list.data(), static_cast<int>(list.size()), replyText,
                                   replyLength);
}

const char *const *Latin1() {
    // Static because callers keep the address of this pointer, not just the text.
    static const char *const name = bidi_common_get_default_encoding_string();
    return &name;
}

std::string PrefixedText(const unsigned char *buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return {};
    // A length byte beyond the buffer is lowered: with capacity 4, a first byte of 9 yields 3
    // characters.
    const size_t length = buffer[0] < capacity ? buffer[0] : capacity - 1;
    return std::string(reinterpret_cast<const char *>(buffer + 1), length);
}

RequestText::~RequestText() {
    if (text_ == nullptr) return;
    // Wiping must come before free, while the text is still owned and its length can be read.
    if (secret_) explicit_bzero(text_, std::strlen(text_));
    std::free(text_);
}

}  // namespace zv::comm
