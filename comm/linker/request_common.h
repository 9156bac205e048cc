/*
 * What the administrative request handlers share: the frame every handler starts from, reading a
 * request, writing a reply, and the plug-in's length-prefixed texts.
 */
#ifndef ZV_COMM_LINKER_REQUEST_COMMON_H
#define ZV_COMM_LINKER_REQUEST_COMMON_H

#include <stdint.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "comm/common/comm_context.h"
#include "comm/device/bidi_xml.h"

namespace zv::comm {

// The device record of a request, or null when the context, its link, the record or (when
// asked for) a reply pointer is missing: the handlers then answer -1 without a reply.
BidiCommonRec *RequestRecord(CommContext *context, char **replyText, int32_t *replyLength);
BidiCommonRec *RequestRecord(CommContext *context);

// A plug-in result with the protocol's success statuses (1 to 36) taken as 0.
int32_t Cleared(int32_t result);

// Reads request items into outputs the caller preset to their defaults (a missing key is not
// reported). A missing request text fails like one that cannot be parsed.
int32_t ReadRequest(BidiCommonRec *record, const char *requestXml, int32_t requestLength,
                    std::initializer_list<BidiXmlItem> items);

// Writes a whole reply document; its result is that of the XML library.
int32_t WriteReply(BidiCommonRec *record, std::initializer_list<BidiXmlItem> items,
                   char **replyText, int32_t *replyLength);

// A variable holding the name "LATIN1", for text items.
const char *const *Latin1();

// The text of a length-prefixed buffer of `capacity` bytes (at most capacity - 1 characters).
std::string PrefixedText(const unsigned char *buffer, size_t capacity);

// A text read from a request: freed with the scope; cleared first when it is a secret.
class RequestText {
public:
    explicit RequestText(bool secret = false) : secret_(secret) {}
    ~RequestText();
    RequestText(const RequestText &) = delete;
    RequestText &operator=(const RequestText &) = delete;
    char **out() { return &text_; }
    const char *get() const { return text_; }
    bool present() const { return text_ != nullptr; }

private:
    char *text_ = nullptr;
    bool secret_;
};

}  // namespace zv::comm

#endif
