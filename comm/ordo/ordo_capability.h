// What the printer can do: small queries of the supervisor (101), the print job service (501)
// and the fax job service (503) decoded into flags, bit sets and byte lists, and the two function
// words that gather them for a status monitor and for the driver.
//
// Outputs are cleared first unless said otherwise. -50 without the client record, -108 when a
// reply handle cannot be made; "masked" queries answer protocol statuses (a refused or unknown
// attribute) as 0 with the outputs cleared. A value that runs short gives 2.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"

// A byte list the query allocates with malloc; the caller frees `bytes`.
struct ordoByteList {
    uint8_t count;
    uint8_t *bytes;
    uint8_t supported;  // used by glue_ordoGetJobResultNoticeModesSupport only
};

// The specification identifier: 16 bytes of text that are not terminated, and a number.
struct ordoSpecificationID {
    uint8_t text[16];
    int16_t value;
};

extern "C" {

ZV_EXPORT int32_t glue_ordoGetPlexSupport(ordoGlueRec *glue, uint8_t *simplex, uint8_t *duplex);
// 0x01 300 by 300, 0x02 600 by 600, 0x04 1200 by 1200.
ZV_EXPORT int32_t glue_ordoGetResolutionsSupported(ordoGlueRec *glue, uint32_t *flags);
ZV_EXPORT int32_t glue_ordoGetVaultPrintSupport(ordoGlueRec *glue, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetManagementLevelSupport(ordoGlueRec *glue, uint8_t *flag);
// `language` and `country` hold 3 bytes (a String8 of 2); outputs optional and not cleared.
ZV_EXPORT int32_t glue_ordoGetLocalesSupport(ordoGlueRec *glue, uint8_t *language, uint8_t *country,
                                             uint16_t *codeSet);
ZV_EXPORT int32_t glue_ordoGetFormSupport(ordoGlueRec *glue, uint8_t *flag);
// 9 without the support bit the service needs for it.
ZV_EXPORT int32_t glue_ordoGetMustAuthentication(ordoGlueRec *glue, int32_t forPrint,
                                                 uint8_t *flag);
// types->bytes gets 2 * count bytes (pairs).
ZV_EXPORT int32_t glue_ordoGetAuthenticationType(ordoGlueRec *glue, ordoByteList *types);
// Without the fax service's support bit: 0 and the record unchanged.
ZV_EXPORT int32_t glue_ordoGetJobResultNoticeModesSupport(ordoGlueRec *glue, ordoByteList *modes);
ZV_EXPORT int32_t glue_ordoGetSpecificationID(ordoGlueRec *glue, ordoSpecificationID *id);
// *value starts at 2.
ZV_EXPORT int32_t glue_ordoGetSpectrophotometer(ordoGlueRec *glue, uint8_t *value);

ZV_EXPORT int32_t glue_ordoGetSecuredSupport(ordoGlueRec *glue, uint8_t *flag);
// Format bits 0x01 to 0x20; `version` (optional) the version of format 137.
ZV_EXPORT int32_t glue_ordoGetDocumentFormatSupportted(ordoGlueRec *glue, uint32_t *formats,
                                                       uint16_t *version);
// `fontName` is a String8.
ZV_EXPORT int32_t glue_ordoGetOptionalFontSupport(ordoGlueRec *glue, const uint8_t *fontName,
                                                  uint8_t *flag);
// The printer's font names as String8s one after the other in `fonts` (exactly their length).
// A round that fails ends the list with its failure.
ZV_EXPORT int32_t glue_ordoGetPrinterFontList(ordoGlueRec *glue, McdHandle fonts, int32_t kind);
// Names hold 33 bytes (a String8 of at most 32 characters).
ZV_EXPORT int32_t glue_ordoGetOptionalUnitsSupport(ordoGlueRec *glue, uint8_t *unit3Flag,
                                                   uint8_t *unit3Value, uint8_t *unit2Flag,
                                                   uint32_t *unit2Value, uint8_t *unit1Flag,
                                                   uint8_t *unit1Name, uint8_t *unit4Flag,
                                                   uint8_t *unit4Name);
ZV_EXPORT int32_t glue_ordoGetfunc_forMonitor(ordoGlueRec *glue, uint32_t *flags);
ZV_EXPORT int32_t glue_ordoGetfunc_forDriver(ordoGlueRec *glue, uint32_t *flags);

}  // extern "C"

namespace zv::ordo {

// The decoders, over the bytes after the attribute identifier; 0, or 2 with the outputs
// unchanged.
int32_t decode_plex(std::span<const uint8_t> value, uint8_t &simplex, uint8_t &duplex);
int32_t decode_resolutions(std::span<const uint8_t> value, uint32_t &flags);
int32_t decode_form_support(std::span<const uint8_t> value, uint8_t &flag);
int32_t decode_byte_pairs(std::span<const uint8_t> value, uint8_t &count,
                          std::span<const uint8_t> &bytes);
int32_t decode_counted_bytes(std::span<const uint8_t> value, uint8_t &count,
                             std::span<const uint8_t> &bytes);
int32_t decode_specification_id(std::span<const uint8_t> value, ordoSpecificationID &id);
int32_t decode_spectrophotometer(std::span<const uint8_t> value, uint8_t &result);
// The format records of attribute 100 after the count that precedes them.
int32_t decode_document_formats(std::span<const uint8_t> records, uint8_t count, uint32_t &formats,
                                uint16_t *version);
// The version of a format text ("1.20" is 0x1200); false when it has more than 4 characters
// once its dots are gone.
bool format_version(std::span<const uint8_t> text, uint16_t &version);

struct OptionalUnits {
    uint8_t unit3Flag = 0, unit3Value = 0, unit2Flag = 0, unit1Flag = 0, unit4Flag = 0;
    uint32_t unit2Value = 0;
    uint8_t unit1Name[33] = {}, unit4Name[33] = {};
};
int32_t decode_optional_units(std::span<const uint8_t> value, OptionalUnits &out);
// Whether the object-class list holds exactly one record of `objectClass` with state 1.
int32_t decode_class_served(std::span<const uint8_t> value, uint16_t objectClass, bool &served);
// One reply of the font-list method: the next key and the names appended as String8s.
int32_t decode_font_page(std::span<const uint8_t> reply, uint16_t &key,
                         std::vector<uint8_t> &names);

}  // namespace zv::ordo
