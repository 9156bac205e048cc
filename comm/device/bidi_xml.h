/*
 * The XML item tree of the administrative replies and requests. A caller describes a whole reply
 * as an array of BidiXmlItem records (nested for dictionaries and arrays) and gets the document
 * text in one call, or describes the keys it wants from a request and gets them filled in one
 * call. Every call goes through the wrapper library of the device record (record->bidi).
 *
 * Ownership: documents and texts read from requests are allocated by the wrapper library with
 * malloc and freed by the caller with free; so is the text of
 * bidi_common_get_encoding_string_for_os_locale.
 */
#ifndef ZV_COMM_DEVICE_BIDI_XML_H
#define ZV_COMM_DEVICE_BIDI_XML_H

#include <stdint.h>

#include "comm/common/comm_context.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Item kinds. */
enum {
    BIDI_XML_NONE = 0,            /* nothing is written */
    BIDI_XML_DICT = 1,            /* value: BidiXmlItem ** (the children), count: int * */
    BIDI_XML_LONG = 2,            /* value: int32_t * */
    BIDI_XML_DOUBLE = 3,          /* value: double * */
    BIDI_XML_STRING = 4,          /* value: the text (writing) or char ** (reading) */
    BIDI_XML_BINARY = 5,          /* value: a variable holding the bytes' address, length: int * */
    BIDI_XML_ARRAY = 6,           /* value: BidiXmlItem ** (the elements), count: int * */
    BIDI_XML_LONG_IN_ARRAY = 7,   /* value: int32_t * */
    BIDI_XML_DOUBLE_IN_ARRAY = 8, /* value: double * */
    BIDI_XML_STRING_IN_ARRAY = 9, /* value: the text */
    BIDI_XML_BINARY_IN_ARRAY = 10 /* value: the bytes themselves, length: int * */
};

/* One item: six pointer-sized fields. */
typedef struct BidiXmlItem {
    const char *key;             /* not used by the in-array kinds */
    intptr_t type;               /* BIDI_XML_* */
    void *value;                 /* by kind, above */
    const char *const *encoding; /* a variable holding a text item's encoding name, or null */
    int *length;                 /* a binary item's length; where a text read stores its length */
    int *count;                  /* the number of children of a dictionary or array */
} BidiXmlItem;

/* "LATIN1": every text of this layer unless said otherwise. */
ZV_EXPORT const char *bidi_common_get_default_encoding_string(void);
/* "SHIFT_JIS": paper names reported by the device. */
ZV_EXPORT const char *bidi_common_get_papername_encoding_string(void);
/* A new text naming the encoding of the record's locale; a new "UTF-8" without a record. */
ZV_EXPORT char *bidi_common_get_encoding_string_for_os_locale(BidiCommonRec *record);

/* A new writer, or null without a record or on failure. */
ZV_EXPORT ZvXmlWriter *bidi_common_setxmlopen(BidiCommonRec *record);
/* Ends the document and hands its text and length over; -1 without record or outputs. */
ZV_EXPORT int bidi_common_setxmlclose(BidiCommonRec *record, ZvXmlWriter *writer, char **text,
                                      int *length, int flag);
/* Writes one item of a non-container kind; -1 for a missing argument, containers and unknown
 * kinds. */
ZV_EXPORT int bidi_common_setxmldata(BidiCommonRec *record, ZvXmlWriter *writer,
                                     const BidiXmlItem *item);
/* Writes count items in order, descending into containers; the outermost dictionaries are opened
 * with index, nested ones with 0. */
ZV_EXPORT int bidi_common_setxmloneinfo(BidiCommonRec *record, ZvXmlWriter *writer,
                                        const BidiXmlItem *items, int count, int index);
/* Writes each item as its own one-item bidi_common_setxmloneinfo with index; stops at the first
 * failure and returns it. */
ZV_EXPORT int bidi_common_makexmldata_for_list(BidiCommonRec *record, ZvXmlWriter *writer,
                                               const BidiXmlItem *items, int count, int index);
/* The whole document of count items: the close's result, or -1 for a missing argument or when no
 * writer can be made. A failed item leaves it out and is logged; the document is still made. */
ZV_EXPORT int bidi_common_makexmldata(BidiCommonRec *record, const BidiXmlItem *items, int count,
                                      char **text, int *length);
/* Reads one long (kind 2) or text (kind 4) item; 0 when found and stored, else -1. */
ZV_EXPORT int bidi_common_getxmlkeydata(BidiCommonRec *record, ZvXmlReader *reader,
                                        const BidiXmlItem *item);
/* Reads the items from a request in order and stops at the first missing one (not reported:
 * callers preset every output); the reader's release result, or -1 for a missing argument or a
 * text that cannot be parsed. */
ZV_EXPORT int bidi_common_readxmldata(BidiCommonRec *record, const char *text, int length,
                                      const BidiXmlItem *items, int count);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace zv::comm {

// Item builders, so that tables of items read as what they write.
inline BidiXmlItem XmlNone() {
    return {nullptr, BIDI_XML_NONE, nullptr, nullptr, nullptr, nullptr};
}
inline BidiXmlItem XmlDict(const char *key, BidiXmlItem **children, int *count) {
    return {key, BIDI_XML_DICT, children, nullptr, nullptr, count};
}
inline BidiXmlItem XmlArray(const char *key, BidiXmlItem **elements, int *count) {
    return {key, BIDI_XML_ARRAY, elements, nullptr, nullptr, count};
}
inline BidiXmlItem XmlLong(const char *key, int32_t *value) {
    return {key, BIDI_XML_LONG, value, nullptr, nullptr, nullptr};
}
inline BidiXmlItem XmlDouble(const char *key, double *value) {
    return {key, BIDI_XML_DOUBLE, value, nullptr, nullptr, nullptr};
}
// Writing: text is the zero-terminated text itself.
inline BidiXmlItem XmlText(const char *key, const char *text, const char *const *encoding) {
    return {key, BIDI_XML_STRING, const_cast<char *>(text), encoding, nullptr, nullptr};
}
// Reading: *text receives a new text (freed by the caller), *length its length when not null.
inline BidiXmlItem XmlTextOut(const char *key, char **text, const char *const *encoding,
                              int *length) {
    return {key, BIDI_XML_STRING, text, encoding, length, nullptr};
}
// bytes is a variable holding the data address.
inline BidiXmlItem XmlBinary(const char *key, const void **bytes, int *length) {
    return {key, BIDI_XML_BINARY, const_cast<void **>(bytes), nullptr, length, nullptr};
}
inline BidiXmlItem XmlLongElement(int32_t *value) {
    return {nullptr, BIDI_XML_LONG_IN_ARRAY, value, nullptr, nullptr, nullptr};
}
inline BidiXmlItem XmlDoubleElement(double *value) {
    return {nullptr, BIDI_XML_DOUBLE_IN_ARRAY, value, nullptr, nullptr, nullptr};
}
inline BidiXmlItem XmlTextElement(const char *text, const char *const *encoding) {
    return {nullptr, BIDI_XML_STRING_IN_ARRAY, const_cast<char *>(text), encoding, nullptr,
            nullptr};
}
inline BidiXmlItem XmlBinaryElement(const void *bytes, int *length) {
    return {nullptr, BIDI_XML_BINARY_IN_ARRAY, const_cast<void *>(bytes), nullptr, length, nullptr};
}

// A printer's text made fit for a reply in the named encoding: byte sequences that are not valid
// in it and characters an XML document cannot carry become "?", so the wrapper library never
// refuses it.
std::string XmlSafeText(std::string_view text, std::string_view encoding);

}  // namespace zv::comm
#endif

#endif
