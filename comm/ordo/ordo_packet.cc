#include "comm/ordo/ordo_packet.h"

namespace {

// A big-endian 16-bit field.
uint16_t zGet16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// A big-endian 32-bit field.
uint32_t zGet32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// Stores a big-endian 16-bit field.
void zPut16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// Stores a big-endian 32-bit field.
void zPut32(uint8_t *at, uint32_t value) {
    zPut16(at, static_cast<uint16_t>(value >> 16));
    zPut16(at + 2, static_cast<uint16_t>(value));
}

}  // namespace

// Writes a packet header.
int ordoMakeHeader(uint8_t *buffer, uint8_t version, uint8_t flags, uint16_t operation,
                   uint16_t request, uint16_t body_length, uint32_t user0, uint32_t user1) {
    buffer[0] = kOrdoMagic0;
    buffer[1] = kOrdoMagic1;
    buffer[2] = version;
    buffer[3] = flags;
    zPut16(buffer + 4, operation);
    zPut16(buffer + 6, request);
    zPut16(buffer + 8, body_length);
    zPut32(buffer + 10, user0);
    zPut32(buffer + 14, user1);
    zPut16(buffer + 18, 0);
    return static_cast<int>(kOrdoHeaderSize);
}

// Splits a user information into its two words.
void ordoSplitUserInfo(const _UserInfo *info, uint32_t *word0, uint32_t *word1) {
    *word0 = 0;
    *word1 = 0;
    if (info != nullptr) {
        *word0 = info->word0;
        *word1 = info->word1;
    }
}

// Recognises a packet and matches its request number.
bool ordoCheckPacketHeader(const uint8_t *packet, std::size_t length, const uint16_t *expected,
                           uint16_t *number, uint16_t *body_length) {
    *number = 0;
    *body_length = 0;
    if (packet == nullptr || length < kOrdoHeaderSize || packet[0] != kOrdoMagic0 ||
        packet[1] != kOrdoMagic1) {
        return false;
    }
    *number = zGet16(packet + 6);
    *body_length = zGet16(packet + 8);
    return expected == nullptr || *expected == *number;
}

// Reads the status of a reply and hands out its body when the status allows.
int16_t ordoCheckReply(const uint8_t *packet, std::size_t length, uint16_t expected,
                       const uint8_t **body, uint16_t *body_length, int *more) {
    if (more != nullptr) {
        *more = 0;
    }
    if (body != nullptr) {
        *body = nullptr;
    }
    if (body_length != nullptr) {
        *body_length = 0;
    }
    if (packet == nullptr || length < kOrdoHeaderSize) {
        return kOrdoStatusShort;
    }
    const uint8_t flags = packet[3];
    if (more != nullptr && (flags & kOrdoFlagMore) != 0) {
        *more = 1;
    }
    int16_t status = (flags & kOrdoFlagStatusValid) != 0 ? static_cast<int16_t>(zGet16(packet + 18))
                                                         : kOrdoStatusNone;
    if (zGet16(packet + 6) != expected) {
        return kOrdoStatusOtherRequest;
    }
    if (status == kOrdoStatusOk || status == kOrdoStatusAccepted || status == kOrdoStatusMore) {
        const uint16_t size = zGet16(packet + 8);
        // The body is never handed out past the bytes that arrived.
        if (size > length - kOrdoHeaderSize) {
            return kOrdoStatusShort;
        }
        if (body != nullptr) {
            *body = packet + kOrdoHeaderSize;
        }
        if (body_length != nullptr) {
            *body_length = size;
        }
    }
    return status;
}

// Tells a printer status from a client or transport failure.
bool checkORDOError(int code) {
    return (code >= 1 && code <= 11) || (code >= 13 && code <= 34);
}

// Reads all header fields.
std::optional<OrdoHeader> ordo_read_header(std::span<const uint8_t> packet) {
    if (packet.size() < kOrdoHeaderSize || packet[0] != kOrdoMagic0 || packet[1] != kOrdoMagic1) {
        return std::nullopt;
    }
    const uint8_t *p = packet.data();
    return OrdoHeader{p[2],          p[3],           zGet16(p + 4),  zGet16(p + 6),
                      zGet16(p + 8), zGet32(p + 10), zGet32(p + 14), zGet16(p + 18)};
}
