// Who the printer is and what state it is in: model, device number and firmware, component
// state and status codes, marker, colorants and supply counters, registration data and clock.
//
// Every reply value is read inside the bytes that arrived: a value that runs short gives 2 and
// leaves the outputs at their defaults. Length-prefixed strings go to 256-byte buffers unless
// said otherwise.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

ZV_EXPORT int32_t glue_ordoGetComponentModel(ordoGlueRec *glue, uint8_t *model);
ZV_EXPORT int32_t glue_ordoGetDeviceNumber(ordoGlueRec *glue, uint8_t *number);
ZV_EXPORT int32_t glue_ordoGetStringAttribute(ordoGlueRec *glue, uint32_t object,
                                              uint16_t attribute, uint16_t *codeSet, uint8_t *text);
// Defaults: state1 1, state2 0, notLevel3 1, code 0.
ZV_EXPORT int32_t glue_ordoGetComponentState2(ordoGlueRec *glue, uint8_t *state1, uint8_t *state2,
                                              uint8_t *notLevel3, uint32_t *code);
// *count := the number of status codes; `codes` (when given) receives them as native u32.
// -108 when the reply handle cannot be made.
ZV_EXPORT int32_t glue_ordoGetComponentStatus2CodeList(ordoGlueRec *glue, McdHandle codes,
                                                       uint32_t *count);
// `name` holds 33 bytes (a String8 of at most 32 characters).
ZV_EXPORT int32_t glue_ordoGetFirmMainVersion(ordoGlueRec *glue, uint32_t *value, uint8_t *name,
                                              uint16_t *ver1, uint16_t *ver2, uint16_t *ver3,
                                              uint8_t *hasType7);
// `which` 1, 2, 4, 8, 16, 32 or 64 picks the entry type; failures answer 0 with the defaults.
ZV_EXPORT int32_t glue_ordogetFirmwareInfo(ordoGlueRec *glue, uint32_t which, uint32_t *value,
                                           uint8_t *name, uint16_t *ver1, uint16_t *ver2,
                                           uint16_t *ver3, uint8_t *found);
// `name` holds 33 bytes; `bytes` 255.
ZV_EXPORT int32_t glue_ordoGetMarkerInfo(ordoGlueRec *glue, uint8_t *kind, uint8_t *name,
                                         uint8_t *b, uint8_t *length, uint8_t *bytes);
ZV_EXPORT int32_t glue_ordoGetColorPrintEnable(ordoGlueRec *glue, uint8_t *flag);
// Outputs cleared first; -108 when the reply handle cannot be made; protocol statuses give 0.
ZV_EXPORT int32_t glue_ordoGetMarkerColorantInfo(
    ordoGlueRec *glue, uint8_t *c1, uint8_t *c21, uint8_t *c7, uint8_t *c8, uint8_t *c9,
    uint8_t *c12, uint8_t *c13, uint8_t *c2, uint8_t *c3, uint8_t *c22, McdHandle list15,
    uint32_t *count15, McdHandle list16, uint32_t *count16, McdHandle list17, uint32_t *count17,
    McdHandle list18, uint32_t *count18, McdHandle list19, uint32_t *count19, McdHandle pairs,
    uint32_t *pairWords, uint32_t *flags);
ZV_EXPORT int32_t glue_ordoGetMarkerSupplyCounterInfo(ordoGlueRec *glue, uint8_t *value,
                                                      uint16_t *flags);
ZV_EXPORT int32_t glue_ordoGetDigregData(ordoGlueRec *glue, int32_t *head, int32_t *g1, int32_t *g2,
                                         int32_t *g3, int32_t *g4, int32_t *g5, int32_t *g6,
                                         int32_t *g7, int32_t *g8, int32_t *g9, int32_t *g10,
                                         int32_t *g11, int32_t *g12);
// `weekdayName` (optional) receives the day's English name without a terminating zero.
ZV_EXPORT int32_t glue_ordoGetDateTime(ordoGlueRec *glue, int32_t *year, int32_t *month,
                                       int32_t *day, char *weekdayName, int32_t *hour,
                                       int32_t *minute, int32_t *second, int32_t *millisecond);

}  // extern "C"

namespace zv::ordo {
// The component model cut to `capacity` characters (a String8 in capacity + 1 bytes).
int32_t component_model(ordoGlueRec *glue, uint8_t *model, uint8_t capacity);

// The component-state value as the printer sends it, decoded; false when it runs short.
struct ComponentState {
    uint8_t state1 = 1;
    uint8_t state2 = 0;
    uint8_t notLevel3 = 1;
    uint32_t code = 0;
};
bool parse_component_state(const uint8_t *value, std::size_t length, ComponentState &out);
}  // namespace zv::ordo
