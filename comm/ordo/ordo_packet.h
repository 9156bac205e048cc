// The 20-byte header in front of every printer-control packet, in both directions, and the
// checks of a received header. All fields are big-endian:
//   0 magic CD CA | 2 version | 3 flags | 4 operation | 6 request number | 8 body length |
//   10 user-information word 0 | 14 user-information word 1 | 18 status
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::size_t kOrdoHeaderSize = 20;
inline constexpr uint8_t kOrdoVersion = 0x10;
inline constexpr uint8_t kOrdoMagic0 = 0xCD;
inline constexpr uint8_t kOrdoMagic1 = 0xCA;

// Flag bits of a header.
inline constexpr uint8_t kOrdoFlagStatusValid = 0x01;
inline constexpr uint8_t kOrdoFlagMore = 0x02;
inline constexpr uint8_t kOrdoFlagRequest = 0x04;

// Reply statuses and client results the header checks produce.
inline constexpr int16_t kOrdoStatusOk = 1;
inline constexpr int16_t kOrdoStatusShort = 2;
inline constexpr int16_t kOrdoStatusAccepted = 4;
inline constexpr int16_t kOrdoStatusNone = 6;
inline constexpr int16_t kOrdoStatusOtherRequest = 12;
inline constexpr int16_t kOrdoStatusMore = 29;

// Results of the client's calls besides the printer's own statuses.
inline constexpr int32_t kOrdoMissingArgument = -50;  // a required argument is missing
inline constexpr int32_t kOrdoNoMemory = -108;        // a handle or block could not be made
inline constexpr int32_t kOrdoNotSupported = 9;       // the printer does not offer it

// The two user-information words of a request.
struct _UserInfo {
    uint32_t word0;
    uint32_t word1;
};

// The fields of a header, as read.
struct OrdoHeader {
    uint8_t version;
    uint8_t flags;
    uint16_t operation;
    uint16_t request;
    uint16_t body_length;
    uint32_t user0;
    uint32_t user1;
    uint16_t status;
};

// Writes the 20 header bytes into `buffer` (which holds at least 20 bytes); returns 20.
int ordoMakeHeader(uint8_t *buffer, uint8_t version, uint8_t flags, uint16_t operation,
                   uint16_t request, uint16_t body_length, uint32_t user0, uint32_t user1);

// The request number a writer puts into its packet, taken from a session's counter: a counter at 0
// (a fresh one, or one that wrapped past 65535) is written as 1, and it goes on from there, so no
// request carries 0 and the reply check's "counter minus one" is always the number written.
inline uint16_t ordoTakeRequestNumber(uint16_t *counter) {
    if (*counter == 0) *counter = 1;
    return (*counter)++;
}

// Both words of a user information, or zeros when there is none.
void ordoSplitUserInfo(const _UserInfo *info, uint32_t *word0, uint32_t *word1);

// True for a packet of at least 20 bytes with the magic and, when `expected` is given, that
// request number; the number and body length are stored whenever the magic is right.
bool ordoCheckPacketHeader(const uint8_t *packet, std::size_t length, const uint16_t *expected,
                           uint16_t *number, uint16_t *body_length);

// The status of a reply of `length` bytes: 6 without a valid status, 12 for another request,
// 2 when the packet is shorter than its header says. The body is handed out only for statuses
// 1, 4 and 29.
int16_t ordoCheckReply(const uint8_t *packet, std::size_t length, uint16_t expected,
                       const uint8_t **body, uint16_t *body_length, int *more);

// True for a status sent by the printer (1 to 11 and 13 to 34).
bool checkORDOError(int code);

// The header fields of a packet, or none when it is shorter than 20 bytes or has no magic.
std::optional<OrdoHeader> ordo_read_header(std::span<const uint8_t> packet);
