// The stand-in's profile intake, shared by its entries and by the fuzz target: a descriptor's
// bytes become an lcms2 profile only when the descriptor, the mapped length and the profile's
// own header agree.
#ifndef ZV_PLATFORM_COLOURMATCH_COLOURMATCH_H
#define ZV_PLATFORM_COLOURMATCH_COLOURMATCH_H

#include <lcms2.h>

#include <cstdint>
#include <span>

#include "colour/QEMVX/vmx_api.h"

namespace zv::colourmatch {

// The smallest profile: its 128-byte header.
inline constexpr uint64_t kIccHeaderSize = 128;

// The profile bytes a descriptor names, or empty when it names none we accept: type 4 with an
// address, a length of at least a header, and a header size from 128 up to that length.
std::span<const uint8_t> ProfileBytes(const vmxProfileDescriptor *descriptor);

// Opens those bytes with lcms2 (null when it cannot); the caller closes the profile.
cmsHPROFILE OpenProfile(const vmxProfileDescriptor *descriptor);

}  // namespace zv::colourmatch

#endif
