// Byte order of colour data: the file's words are big-endian, some tables inside its blocks are
// little-endian. Each helper turns a word as loaded from storage into host order; as each is its
// own inverse, it also turns a host constant into stored order for comparison.
#ifndef ZV_COLOUR_QEMVX_CMDF_BYTEORDER_H
#define ZV_COLOUR_QEMVX_CMDF_BYTEORDER_H

#include <cstdint>

#include "base/export.h"

ZV_EXPORT_C uint32_t CMDF_DWORDDATA(uint32_t stored);
ZV_EXPORT_C uint16_t CMDF_WORDDATA(uint16_t stored);
ZV_EXPORT_C uint32_t CMDF_REVDWORDDATA(uint32_t stored);
ZV_EXPORT_C uint16_t CMDF_REVWORDDATA(uint16_t stored);
// The driver runs on little-endian hosts only, so this is false.
ZV_EXPORT_C int is_bigendian();

#endif
