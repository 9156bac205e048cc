// Builders of the job stream's packets for callers of the client API: job start and its attribute
// elements, job, binder and document attributes, the brackets, print data and the page-description
// environment. Each writes one packet (glue_ordoSetDocumentBind two) into the caller's buffer and
// answers the bytes written; it sends nothing and keeps no state.
//
// Common rules:
// - 0 and nothing written for a null buffer, a null required input, a count or length wider than
//   its field, or a value no packet can carry (an attribute value above 65533 bytes, a method's
//   parameters above 65529). Integer arguments of u8 fields give their low byte, of u16 fields
//   their low 16 bits.
// - String8 arguments point at a length byte and that many bytes; a code-set string is a u16
//   code set and a String8.
// - The signatures carry no capacity: a caller sizes its buffer for the packet, at most
//   kOrdoJobPacketMax bytes (the header and a 16-bit body). Each comment gives the value's size.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_values.h"

extern "C" {

// The input of the fax destination builders.
struct FaxDestinationField {
    uint8_t length;
    const uint8_t *bytes;
};
struct FaxDestinationRec {
    uint8_t kind;
    uint8_t numberLength;
    const uint8_t *number;
    uint8_t option;
    uint8_t name1[20];
    uint8_t name2[20];
    uint8_t encoding;
    FaxDestinationField encoded[4];
    uint8_t trailing[4];
};

// The endpoint a job's notifications go to, as six 32-bit words: the endpoint type (2 IPv4,
// 7, 20 IPv6), the address bytes in the order they travel (IPv4: 4; type 7: the u16 value and
// two bytes; IPv6: 16 address bytes), and the port.
struct ordoJobNotifyEndPoint {
    uint32_t type;
    uint8_t address[16];
    uint32_t port;
};

// Colour-matching style: `count` pairs of bytes.
struct ordoColorMatchingStyle {
    uint8_t count;
    const uint8_t *firsts;
    const uint8_t *seconds;
};
// Stroke-width entry: four bytes and `count` pairs of bytes.
struct ordoStrokePairs {
    uint8_t count;
    const uint8_t *pairs;  // 2 x count bytes
};
struct ordoStrokeWidthEntry {
    uint8_t bytes[4];
    const ordoStrokePairs *pairs;
};
// Device-link profile: `count` items of an id, a u32 value and a String8 name.
struct ordoDeviceLinkProfile {
    uint8_t count;
    const uint8_t *ids;
    const uint32_t *values;
    const uint8_t *const *names;
};
// CMS profile record: a count, then entries of kind, item count and items.
struct ordoCMSProfileItem {
    uint8_t id;
    uint32_t value;
    const uint8_t *name;
};
struct ordoCMSProfileEntry {
    uint8_t kind;
    uint8_t count;
    const ordoCMSProfileItem *items;
};
struct ordoCMSProfileRec {
    uint8_t count;
    const ordoCMSProfileEntry *entries;
};

// ---- Job level ----

// JobStart2 with the caller's header flags and user words: u16 count, then `length` element
// bytes. 22 + length.
ZV_EXPORT int32_t glue_ordoJobStart2(uint8_t *buffer, uint32_t user0, uint32_t user1,
                                     uint32_t count, uint32_t length, const uint8_t *attributes,
                                     uint32_t flags);
// SetJob with `length` value bytes: 22 + length.
ZV_EXPORT int32_t glue_ordoSetJob(uint8_t *buffer, uint16_t attribute, uint32_t length,
                                  const uint8_t *value);
// JobEnd; body 1 when abort is nonzero, else 0. 21.
ZV_EXPORT int32_t glue_ordoJobEnd(uint8_t *buffer, uint32_t abort);
// One job attribute element (no header): u16 attribute, u16 length, value. length + 4; 4 when
// value is null or length 0.
ZV_EXPORT int32_t glue_ordoSetAttributeData(uint8_t *buffer, uint16_t attribute, uint32_t length,
                                            const uint8_t *value);

// Attribute elements of a JobStart2 body. Code-set strings: at most 258 value bytes.
ZV_EXPORT int32_t glue_ordoSetJobName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet);
ZV_EXPORT int32_t glue_ordoSetJobOwner(uint8_t *buffer, const uint8_t *owner, uint16_t codeSet);
ZV_EXPORT int32_t glue_ordoSetJobOwner_Domain(uint8_t *buffer, uint16_t codeSet,
                                              const uint8_t *text);
ZV_EXPORT int32_t glue_ordoSetJobDetailName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet);
// u16 code set, u16 length, the bytes; 0 when length exceeds 65509 - used.
ZV_EXPORT int32_t glue_ordoSetJobDetailName2(uint8_t *buffer, uint16_t codeSet, uint32_t length,
                                             const uint8_t *bytes, uint32_t used);
// The 8-byte date-time of a DateTimeRec.
ZV_EXPORT int32_t glue_ordoSetJobTime(uint8_t *buffer, const DateTimeRec *time);
ZV_EXPORT int32_t glue_ordoSetJobStartTime(uint8_t *buffer, const DateTimeRec *time);
ZV_EXPORT int32_t glue_ordoSetJobPriority(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetJobStartMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetJobExecutionMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetJobForceMonochrome(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetJobFaxCommType(uint8_t *buffer, uint32_t value);
// Passwords, authentication and account values are cleared from memory after use and never
// logged.
ZV_EXPORT int32_t glue_ordoSetJobPassword(uint8_t *buffer, const uint8_t *password);
// u8 kind; String8 first (empty for kind 2); two fields of u8 length and bytes. At most 769 bytes.
ZV_EXPORT int32_t glue_ordoSetJobPassword2(uint8_t *buffer, uint32_t kind, const uint8_t *first,
                                           uint32_t length2, const uint8_t *bytes2,
                                           uint32_t length3, const uint8_t *bytes3);
// u8 kind, u32 value, three fields of u8 length and bytes. At most 773 bytes.
ZV_EXPORT int32_t glue_ordoSetJobAuthenticationInfo(uint8_t *buffer, uint32_t kind, uint32_t value,
                                                    uint32_t length1, const uint8_t *bytes1,
                                                    uint32_t length2, const uint8_t *bytes2,
                                                    uint32_t length3, const uint8_t *bytes3);
// u8 count, then two String8 per pair; `pairs` holds 2 x count String8 pointers. At most 130561
// bytes would be asked for: above 65535 it is refused.
ZV_EXPORT int32_t glue_ordoSetJobAccountInfo(uint8_t *buffer, uint32_t count,
                                             const uint8_t *const *pairs);
// u8 kind, u16 count, then per entry u32 object, u16 class, u32 parent (count x 10 + 3 bytes).
ZV_EXPORT int32_t glue_ordoSetJobContainerObject(uint8_t *buffer, uint32_t kind, uint32_t count,
                                                 const uint32_t *objects, const uint16_t *classes,
                                                 const uint32_t *parents);
// 64 bytes: the 16 bytes of id, 16 zero bytes, then each name as a text cut to 16 bytes and
// zero-padded.
ZV_EXPORT int32_t glue_ordoSetJobClientJobID(uint8_t *buffer, const uint8_t *id,
                                             const uint8_t *name1, const uint8_t *name2);

// SetJob members.
ZV_EXPORT int32_t glue_ordoSetJobCopy(uint8_t *buffer, uint32_t copies);
ZV_EXPORT int32_t glue_ordoSetJobSize(uint8_t *buffer, uint32_t size);
ZV_EXPORT int32_t glue_ordoSetJobImpression(uint8_t *buffer, uint32_t count);
ZV_EXPORT int32_t glue_ordoSetJobOutputStartImpression(uint8_t *buffer, uint32_t count);
ZV_EXPORT int32_t glue_ordoSetJobOutputEndImpression(uint8_t *buffer, uint32_t count);
ZV_EXPORT int32_t glue_ordoSetJobSustenancePeriod(uint8_t *buffer, uint32_t period);
ZV_EXPORT int32_t glue_ordoSetJobStartEndImpressionMode(uint8_t *buffer, uint32_t mode);
ZV_EXPORT int32_t glue_ordoSetJobColorInDocument(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetJobComment(uint8_t *buffer, uint16_t codeSet, const uint8_t *text);
ZV_EXPORT int32_t glue_ordoSetJobEndMessage(uint8_t *buffer, const uint8_t *text, uint16_t codeSet);
// u16 code set, u16 length, bytes; 0 when length is 65512 or more.
ZV_EXPORT int32_t glue_ordoSetJobComment2(uint8_t *buffer, uint16_t codeSet, uint32_t length,
                                          const uint8_t *bytes);
// u16 first, u16 length, bytes; 0 when length exceeds 65511 or bytes is null.
ZV_EXPORT int32_t glue_ordoSetJobColorMatchMethod(uint8_t *buffer, uint32_t first, uint32_t length,
                                                  const uint8_t *bytes);
ZV_EXPORT int32_t glue_ordoSetJobJobResultNotice(uint8_t *buffer, uint32_t a, uint32_t b,
                                                 uint32_t length, const uint8_t *bytes);
// u16 count, then per entry first, second and an empty String8.
ZV_EXPORT int32_t glue_ordoSetJobByCopies(uint8_t *buffer, uint32_t count, const uint8_t *firsts,
                                          const uint8_t *seconds);
ZV_EXPORT int32_t glue_ordoSetJobManualInputMode(uint8_t *buffer, uint32_t on, uint32_t a,
                                                 uint32_t b, const uint8_t *text);
// The notification-information block for the endpoint, with the event flags, value 0, the kind
// flag a and, when b is nonzero, a leading byte 1. At most 47 bytes.
ZV_EXPORT int32_t glue_ordoSetJobNotifyInfo(uint8_t *buffer, const ordoJobNotifyEndPoint *endpoint,
                                            uint32_t flags, uint32_t a, uint32_t b);
// Fax destinations: count records (at most 255). A record is at most 1059 bytes of value.
ZV_EXPORT int32_t glue_ordoSetJobFaxDialData(uint8_t *buffer, uint32_t count,
                                             const FaxDestinationRec *records);
ZV_EXPORT int32_t glue_ordoSetJobIPFaxDestinationData(uint8_t *buffer, uint32_t count,
                                                      const FaxDestinationRec *records);
ZV_EXPORT int32_t glue_ordoSetJobFaxDialDataPlusEnc(uint8_t *buffer, uint32_t count,
                                                    const FaxDestinationRec *records);
ZV_EXPORT int32_t glue_ordoSetJobIPFaxDestinationDataEnc(uint8_t *buffer, uint32_t count,
                                                         const FaxDestinationRec *records);

// ---- Binder level ----

ZV_EXPORT int32_t glue_ordoBinderStart(uint8_t *buffer);
ZV_EXPORT int32_t glue_ordoBinderEnd(uint8_t *buffer);
ZV_EXPORT int32_t glue_ordoSetBinder(uint8_t *buffer, uint16_t attribute, uint32_t length,
                                     const uint8_t *value);
ZV_EXPORT int32_t glue_ordoSetBinderType(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderOutput(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderPartition(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderControlFace(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderFrontLoading(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderFinishingSaddlePressAdjustment(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderBindingPrint(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderCopy(uint8_t *buffer, uint32_t copies);
ZV_EXPORT int32_t glue_ordoSetBinderShiftNumberOfCopy(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderImpression(uint8_t *buffer, uint32_t count);
ZV_EXPORT int32_t glue_ordoSetBinderOutputBin(uint8_t *buffer, uint32_t bin);
ZV_EXPORT int32_t glue_ordoSetBinderOutputBinChange(uint8_t *buffer, uint32_t a, uint32_t b);
ZV_EXPORT int32_t glue_ordoSetBinderFinishingPartition(uint8_t *buffer, uint32_t a, uint32_t b);
ZV_EXPORT int32_t glue_ordoSetBinderTrimmingValue(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetBinderTrimmingThreeEdges(uint8_t *buffer, uint32_t a, uint32_t b,
                                                       uint32_t c, uint32_t d);
ZV_EXPORT int32_t glue_ordoSetBinderGutterShift(uint8_t *buffer, uint32_t a, uint32_t b,
                                                uint32_t c);
ZV_EXPORT int32_t glue_ordoSetBinderFinishedSizeForBindingPrint(uint8_t *buffer, uint32_t a,
                                                                uint32_t b, uint32_t c, uint32_t d);
ZV_EXPORT int32_t glue_ordoSetBinderVaultPrint(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                               uint32_t d);
ZV_EXPORT int32_t glue_ordoSetBinderName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet);
// 0 when name is null.
ZV_EXPORT int32_t glue_ordoSetBinderTTLName2(uint8_t *buffer, uint16_t attribute,
                                             const uint8_t *name, uint16_t codeSet);
ZV_EXPORT int32_t glue_ordoSetBinderTandem(uint8_t *buffer, uint32_t count, const uint8_t *bytes,
                                           uint32_t last);
// The finishing list's entries: u8 count, then per entry u8, u8 and u16 (count x 4 + 1). 0 for a
// null list or one that holds more than 12 entries.
ZV_EXPORT int32_t glue_ordoSetBinderFinishing(uint8_t *buffer, McdHandle list);
// u8 count, then per entry four bytes and 8 zero bytes (count x 12 + 1).
ZV_EXPORT int32_t glue_ordoSetBinderFinishingUnits(uint8_t *buffer, uint32_t count,
                                                   const uint8_t *a, const uint8_t *b,
                                                   const uint8_t *c, const uint8_t *d);
// u8 kind, u8 count, then per entry u16 id, u8, u8, u32 (count x 8 + 2).
ZV_EXPORT int32_t glue_ordoSetBinderInsertSheet(uint8_t *buffer, uint32_t kind, uint32_t count,
                                                const uint16_t *ids, uint32_t a, uint32_t b,
                                                uint32_t c);
ZV_EXPORT int32_t glue_ordoSetBinderInsertSheetList(uint8_t *buffer, uint32_t kind, uint32_t count,
                                                    const uint16_t *ids, const uint8_t *as,
                                                    const uint8_t *bs, uint32_t c);
ZV_EXPORT int32_t glue_ordoSetBinderInsertSheetTrayInfo(uint8_t *buffer, uint32_t on, uint32_t a,
                                                        uint32_t m1, uint32_t m2, uint32_t m3,
                                                        uint32_t m4, uint32_t m5, uint32_t m6,
                                                        uint32_t b, uint32_t c);
// count 0: the count alone; 1: one entry of a; 2 or more: per entry firsts[i] and the medium
// with m2 replaced by seconds[i]. Each entry is at most 282 bytes.
ZV_EXPORT int32_t glue_ordoSetBinderInsertSheetTrayInfoPlus(
    uint8_t *buffer, uint32_t count, uint32_t a, uint32_t m1, uint32_t m2, uint32_t m3,
    const uint8_t *name, uint32_t m4, uint32_t m5, uint32_t m6, uint32_t m7, uint32_t m8,
    uint32_t m9, uint32_t b, uint32_t c, const uint8_t *firsts, const uint32_t *seconds);
// u8, u8, u16 count, count x u16, u32, u8, u8, String8, medium (at most 131331 bytes asked
// for: above 65533 it is refused).
ZV_EXPORT int32_t glue_ordoSetBinderTabSheet(uint8_t *buffer, uint32_t a, uint32_t b,
                                             uint32_t count, const uint16_t *list, uint32_t c,
                                             uint32_t d, uint32_t e, const uint8_t *name,
                                             uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                                             uint32_t m5, uint32_t m6);
ZV_EXPORT int32_t glue_ordoSetBinderMediumForBindingPrint(uint8_t *buffer, uint32_t a, uint32_t m1,
                                                          uint32_t m2, uint32_t m3, uint32_t m4,
                                                          uint32_t m5, uint32_t m6);
ZV_EXPORT int32_t glue_ordoSetBinderMediumForBindingPrintPlus(uint8_t *buffer, uint32_t a,
                                                              uint32_t m1, uint32_t m2, uint32_t m3,
                                                              const uint8_t *name, uint32_t m4,
                                                              uint32_t m5, uint32_t m6, uint32_t m7,
                                                              uint32_t m8, uint32_t m9);
ZV_EXPORT int32_t glue_ordoSetBinderPerfectBindingCoverSheet(uint8_t *buffer, uint32_t a,
                                                             uint32_t b, uint32_t c, uint32_t d,
                                                             uint32_t m1, uint32_t m2, uint32_t m3,
                                                             uint32_t m4, uint32_t m5, uint32_t m6,
                                                             uint32_t e, uint32_t f);
ZV_EXPORT int32_t glue_ordoSetBinderPerfectBindingCoverSheetPlus(
    uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t m1, uint32_t m2,
    uint32_t m3, const uint8_t *name, uint32_t m4, uint32_t m5, uint32_t m6, uint32_t m7,
    uint32_t m8, uint32_t m9, uint32_t e, uint32_t f);
ZV_EXPORT int32_t glue_ordoSetBinderFrontBackSheet(uint8_t *buffer, uint16_t attribute, uint32_t a,
                                                   uint32_t b, uint32_t c, uint32_t d,
                                                   const uint8_t *name, uint32_t m1, uint32_t m2,
                                                   uint32_t m3, uint32_t m4, uint32_t m5,
                                                   uint32_t m6);
ZV_EXPORT int32_t glue_ordoSetBinderFrontBackSheetPlus(
    uint8_t *buffer, uint16_t attribute, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
    const uint8_t *name, uint32_t m1, uint32_t m2, uint32_t m3, const uint8_t *name2, uint32_t m4,
    uint32_t m5, uint32_t m6, uint32_t m7, uint32_t m8, uint32_t m9);
// 25 value bytes.
ZV_EXPORT int32_t glue_ordoSetBinderNumberOfCopy(uint8_t *buffer, uint32_t a, uint32_t b,
                                                 uint32_t c, uint32_t d, uint32_t e, uint32_t f);
// The unspecified medium: always the same 35 bytes.
ZV_EXPORT int32_t glue_ordoSetBinderMediumCriterion(uint8_t *buffer);

// ---- Document level and print data ----

ZV_EXPORT int32_t glue_ordoDocumentStart(uint8_t *buffer);
ZV_EXPORT int32_t glue_ordoDocumentEnd(uint8_t *buffer);
ZV_EXPORT int32_t glue_ordoSetDocument(uint8_t *buffer, uint16_t attribute, uint32_t length,
                                       const uint8_t *value);
// Send: 21 + length, or 29 + length with option bit 0x02 (then at most 65526 data bytes, else
// 65534). A null data pointer is refused unless length is 0.
ZV_EXPORT int32_t glue_ordoSend(uint8_t *buffer, uint32_t length, const uint8_t *data,
                                uint32_t more, uint32_t options);
// The Send packet without its data: 21 (or 29) bytes whose body length counts `length` data
// bytes that the caller writes behind them.
ZV_EXPORT int32_t glue_ordoMakeSendHeadder(uint8_t *buffer, uint32_t length, uint32_t more,
                                           uint32_t options);

// One-byte SetDocument members.
ZV_EXPORT int32_t glue_ordoSetDocumentFaxBitOrder(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentFaxCompresType(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentFaxOrientation(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentDotGain(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentCompressionMethodMixed(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentDotThinningMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentSpecialSmoothingMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentTonerReductionMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentLineObjectControl(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentOhpPrintMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentLowCompressionMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentNonZeroOverPrintMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentCombineSeparation(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentSpotColorMatching(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentPrintBrightness(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentColorMatchingMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentUniColor(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentColorMode(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentGradationDepth(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentTonerSaving(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentPrintThinLineControlByDensity(uint8_t *buffer,
                                                                    uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentThinLine(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentSmoothing(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentPlex(uint8_t *buffer, uint32_t value);
ZV_EXPORT int32_t glue_ordoSetDocumentNup(uint8_t *buffer, uint32_t value);

// Other SetDocument members.
ZV_EXPORT int32_t glue_ordoSetDocumentCopy(uint8_t *buffer, uint32_t copies);
ZV_EXPORT int32_t glue_ordoSetDocumentFaxImageMediumSize(uint8_t *buffer, uint32_t size);
ZV_EXPORT int32_t glue_ordoSetDocumentImageShiftX(uint8_t *buffer, uint32_t shift);
ZV_EXPORT int32_t glue_ordoSetDocumentImageShiftY(uint8_t *buffer, uint32_t shift);
ZV_EXPORT int32_t glue_ordoSetDocumentFaxImageSize(uint8_t *buffer, uint32_t a, uint32_t b);
ZV_EXPORT int32_t glue_ordoSetDocumentFaxResolution(uint8_t *buffer, uint32_t resolution);
ZV_EXPORT int32_t glue_ordoSetDocumentResolution(uint8_t *buffer, uint32_t x, uint32_t y);
ZV_EXPORT int32_t glue_ordoSetDocumentSharpness(uint8_t *buffer, uint32_t a, uint32_t b);
ZV_EXPORT int32_t glue_ordoSetDocumentMediumEx(uint8_t *buffer, uint32_t medium, uint32_t a);
ZV_EXPORT int32_t glue_ordoSetDocumentBiColor(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c);
ZV_EXPORT int32_t glue_ordoSetDocumentTonerReduction(uint8_t *buffer, uint32_t a, uint32_t b);
// The three bytes given; 0 when the pointer is null.
ZV_EXPORT int32_t glue_ordoSetDocumentTonerReductionEx(uint8_t *buffer, const uint8_t *bytes);
ZV_EXPORT int32_t glue_ordoSetDocumentColorMatching(uint8_t *buffer, uint32_t a, uint32_t b,
                                                    uint32_t c, uint32_t d, uint32_t e, uint32_t f);
ZV_EXPORT int32_t glue_ordoSetDocumentColorDensityTuning(uint8_t *buffer, uint32_t v1, uint32_t v2,
                                                         uint32_t v3, uint32_t v4, uint32_t v5,
                                                         uint32_t v6, uint32_t v7, uint32_t v8,
                                                         uint32_t v9, uint32_t v10, uint32_t v11,
                                                         uint32_t v12);
ZV_EXPORT int32_t glue_ordoSetDocumentImageProcessMode(uint8_t *buffer, uint32_t a, uint32_t b,
                                                       uint32_t c, uint32_t d);
ZV_EXPORT int32_t glue_ordoSetDocumentBackImageShift(uint8_t *buffer, uint32_t a, uint32_t b,
                                                     uint32_t c);
ZV_EXPORT int32_t glue_ordoSetDocumentPriorityArray(uint8_t *buffer, uint32_t a, uint32_t b);
ZV_EXPORT int32_t glue_ordoSetDocumentImageComposition(uint8_t *buffer, uint32_t a,
                                                       const uint8_t *name, uint32_t b, uint32_t c,
                                                       uint32_t d);
// u8 kind and two String8 (empty for a null name).
ZV_EXPORT int32_t glue_ordoSetDocumentFormat(uint8_t *buffer, uint32_t kind, const uint8_t *name1,
                                             const uint8_t *name2);
// 0 when text is null.
ZV_EXPORT int32_t glue_ordoSetDocumentString(uint8_t *buffer, uint16_t attribute,
                                             const uint8_t *text, uint16_t codeSet);
// The value at the pointer (0 when it is null).
ZV_EXPORT int32_t glue_ordoSetDocumentLong(uint8_t *buffer, uint16_t attribute,
                                           const uint32_t *value);
ZV_EXPORT int32_t glue_ordoSetDocumentShort(uint8_t *buffer, uint16_t attribute,
                                            const uint16_t *value);
ZV_EXPORT int32_t glue_ordoSetDocumentByte(uint8_t *buffer, uint16_t attribute,
                                           const uint8_t *value);
// u8 count, then count pairs of bytes.
ZV_EXPORT int32_t glue_ordoSetDocumentKeenEdge(uint8_t *buffer, uint32_t count,
                                               const uint8_t *pairs);
ZV_EXPORT int32_t glue_ordoSetDocumentImageAdjustmentSpecialMode(uint8_t *buffer, uint32_t count,
                                                                 const uint16_t *values);
// u8 count, then four bytes per entry (count x 4 + 1).
ZV_EXPORT int32_t glue_ordoSetDocumentFormImagePrintMode(uint8_t *buffer, uint32_t count,
                                                         const uint8_t *a, const uint8_t *b,
                                                         const uint8_t *c, const uint8_t *d);
ZV_EXPORT int32_t glue_ordoSetDocumentTargetlist(uint8_t *buffer, uint16_t attribute,
                                                 uint32_t count, const uint8_t *a,
                                                 const uint8_t *b);
// u8 mode, two lists of u8 count and pairs (at most 1023 bytes).
ZV_EXPORT int32_t glue_ordoSetDocumentTrapping(uint8_t *buffer, uint32_t mode, uint32_t count1,
                                               const uint8_t *a, const uint8_t *b, uint32_t count2,
                                               const uint8_t *c, const uint8_t *d);
// u8 count; per entry kind, n and n pairs (at most 130816 bytes asked for: above 65533 it is
// refused).
ZV_EXPORT int32_t glue_ordoSetDocumentColorMatchingStyle(uint8_t *buffer, uint32_t count,
                                                         const uint8_t *kinds,
                                                         const ordoColorMatchingStyle *styles);
ZV_EXPORT int32_t glue_ordoSetDocumentPrintStrokeWidthControl(uint8_t *buffer, uint32_t count,
                                                              const ordoStrokeWidthEntry *entries);
// u8 count; per entry kind, n and n items of u8 id, u32 value and String8 name.
ZV_EXPORT int32_t glue_ordoSetDocumentDeviceLinkProfile(uint8_t *buffer, uint32_t count,
                                                        const uint8_t *kinds,
                                                        const ordoDeviceLinkProfile *profiles);
ZV_EXPORT int32_t glue_ordoSetDocumentCMSProfile(uint8_t *buffer, uint16_t attribute,
                                                 const ordoCMSProfileRec *profiles);
ZV_EXPORT int32_t glue_ordoSetDocumentMedium(uint8_t *buffer, uint32_t m1, uint32_t m2, uint32_t m3,
                                             uint32_t m4, uint32_t m5, uint32_t m6);
ZV_EXPORT int32_t glue_ordoSetDocumentMediumPlus(uint8_t *buffer, uint32_t m1, uint32_t m2,
                                                 uint32_t m3, const uint8_t *name, uint32_t m4,
                                                 uint32_t m5, uint32_t m6, uint32_t m7, uint32_t m8,
                                                 uint32_t m9);
// 18 value bytes.
ZV_EXPORT int32_t glue_ordoSetDocumentAdditionalSheet(uint8_t *buffer, uint32_t a, uint32_t b,
                                                      uint32_t c);
ZV_EXPORT int32_t glue_ordoSetDocumentAdditionalSheetPlus(
    uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t *name,
    uint32_t m1, uint32_t m2, uint32_t m3, const uint8_t *name2, uint32_t m4, uint32_t m5,
    uint32_t m6, uint32_t m7, uint32_t m8, uint32_t m9);
ZV_EXPORT int32_t glue_ordoSetDocumentTabSheet(uint8_t *buffer, uint32_t a, uint32_t b,
                                               uint32_t count, const uint16_t *list, uint32_t c,
                                               uint32_t d, uint32_t e, const uint8_t *name,
                                               uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                                               uint32_t m5, uint32_t m6);
ZV_EXPORT int32_t glue_ordoSetDocumentTabSheetPlus(uint8_t *buffer, uint32_t a, uint32_t b,
                                                   uint32_t count, const uint16_t *list, uint32_t c,
                                                   uint32_t d, uint32_t e, const uint8_t *name,
                                                   uint32_t m1, uint32_t m2, uint32_t m3,
                                                   const uint8_t *name2, uint32_t m4, uint32_t m5,
                                                   uint32_t m6, uint32_t m7, uint32_t m8,
                                                   uint32_t m9);
// SetDocument 2016 with the byte bind, then SetDocument 2017 with the u32 value: 49.
ZV_EXPORT int32_t glue_ordoSetDocumentBind(uint8_t *buffer, uint32_t bind, uint32_t value);

// ---- Page-description environment (ExecuteMethod to object 0) ----

ZV_EXPORT int32_t glue_SetWQP_PDLENV_UBYTE(uint8_t *buffer, uint16_t method, uint32_t value);
ZV_EXPORT int32_t glue_SetWQP_PDLENV_USHORT(uint8_t *buffer, uint16_t method, uint32_t value);
ZV_EXPORT int32_t glue_SetWQP_PDLENV_ULONG(uint8_t *buffer, uint16_t method, uint32_t value);
// Method 16390: u8 count, count x u16 (the low 16 bits of each value).
ZV_EXPORT int32_t glue_SetWQPDetailMedia(uint8_t *buffer, uint32_t count, const uint32_t *values);
// Method 16449: u8 count, then per entry u16 id, u8 a, u8 b (count x 4 + 27 bytes).
ZV_EXPORT int32_t glue_ordoWQPSetPDLENV(uint8_t *buffer, uint32_t count, const uint16_t *ids,
                                        const uint8_t *a, const uint8_t *b);
// Method 8192: three String8 (empty for a null name).
ZV_EXPORT int32_t glue_ordoSetKLDDocument(uint8_t *buffer, const uint8_t *name1,
                                          const uint8_t *name2, const uint8_t *name3);
// Method 143: u16 value and two String8 (empty for a null name).
ZV_EXPORT int32_t glue_ordoSetPDLENV(uint8_t *buffer, uint32_t value, const uint8_t *name1,
                                     const uint8_t *name2);

}  // extern "C"

namespace zv::ordo {

// The 8-byte date-time of a DateTimeRec: year << 20 | month << 16 | day << 11 | weekday << 8
// (Sunday, the record's 1 or anything below it, is 7; other days are one less), then
// hour << 24 | minute << 16 | second x 1000.
void packDateTime(const DateTimeRec &time, uint8_t out[8]);

}  // namespace zv::ordo
