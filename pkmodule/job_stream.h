// The job stream: printer-control packets (20-byte big-endian header, then a body) that carry
// the job, binder and document settings, PDL-environment settings and the page data. Every
// builder returns its packets as a buflist chain, one node per packet.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/io.h"
#include "comm/ordo/ordo_job_operations.h"
#include "comm/ordo/ordo_packet.h"
#include "pkmodule/buftool.h"
#include "pkmodule/option_list.h"

// The most page-data bytes one Send packet carries (its body holds one more byte).
inline constexpr std::size_t kSendDataMax = 65534;
// Department ID word of a job without a department.
inline constexpr uint64_t kNoDepartment = 0xFFFF0000u;

// What every packet of a job needs; passed by value to every builder.
struct CommonParams {
    uint32_t model_method;
    uint32_t model_method2;
    uint32_t execute_method;
    uint64_t department_id;   // low 32 bits go to the first user-information word
    uint64_t department_pin;  // low 32 bits go to the second user-information word
    int32_t debug_fd;         // 0 when no debug file is open
};

// One PDL-environment setting sent by an ExecuteMethod packet.
struct PdlEnvEntry {
    uint16_t number;  // 255, or 131 for the paper-save entries
    std::string_view name;
    std::string_view value;
};

// The sixteen execute-method slots of a job: slot 0 the toner-saving text, 1 to 15 entries.
struct ExecMethodParams {
    std::string_view toner_saving;  // "ON", "OFF" or empty
    std::array<const PdlEnvEntry *, 16> slots;
};

// One row of an execute-method option table.
struct PdlEnvRow {
    std::string_view option_value;
    const PdlEnvEntry *entry;
};

// A new big-endian buffer holding the header of a packet; the caller appends the body.
BuftoolPtr common_packet_new(uint16_t operation, uint8_t flags, uint16_t body_length,
                             const CommonParams &com);
// A buflist node holding the finished packet in a buffer (header written by common_packet_new).
buflist *packet_node(buftool *packet);
// A packet of the given operation whose body is `body`, as one node; null on failure.
buflist *body_packet_new(uint16_t operation, std::span<const uint8_t> body,
                         const CommonParams &com);
// One Send packet (flags 2 when more follows); null for more than 65534 bytes.
buflist *send_new(const uint8_t *data, std::size_t count, int more, const CommonParams &com);

// The entry of the first row whose value equals `value` without regard to case, or null.
const PdlEnvEntry *find_set_pdl_env(std::span<const PdlEnvRow> table, std::string_view value);
// Fills the execute-method slots from the options, as the ExecuteMethod bits allow.
void set_exec_method_params(const OptionList *options, const CommonParams &com,
                            ExecMethodParams *params);
// The ExecuteMethod packets of the job, or null when there is none.
buflist *create_execute_method(const ExecMethodParams &params, const CommonParams &com);
// One ExecuteMethod packet around a body.
buflist *execute_method_new(buftool *body, const CommonParams &com);

// Writes a chain to the debug descriptor with the department PIN and the secured-print password
// replaced by zero bytes; the chain itself is unchanged.
long write_debug_copy(const buflist *chain, int fd);

// Appends a length-prefixed text (one length byte, then the characters).
int write_counted_text(buftool *buf, std::string_view text);

struct InfoSessionRec;
// Hands every packet of a chain to the information service in order, each one whole: the rest
// of a packet the job plug-in took only in part goes again, an interrupted or refused write is
// tried again until nothing has moved for `stall_limit`. Stops at the first failure (the
// plug-in's result, or -1 for a stall or a count out of range); after the whole chain went out,
// writes the masked copy to the debug descriptor when there is one. 0 on success.
int write_packet_list(InfoSessionRec *session, const buflist *chain, int debug_fd,
                      std::chrono::milliseconds stall_limit = zv::base::kJobDataStallLimit);

// Builds the value of one Set attribute (number, then value fields, big-endian) and wraps it
// into a packet. A write that does not fit marks the writer as failed.
class AttrWriter {
public:
    explicit AttrWriter(uint16_t number);
    AttrWriter &u8(unsigned value);
    AttrWriter &u16(unsigned value);
    AttrWriter &u32(uint32_t value);
    AttrWriter &bytes(std::span<const uint8_t> value);
    AttrWriter &text(std::string_view value);     // the characters only
    AttrWriter &counted(std::string_view value);  // 8-bit length, then the characters
    bool ok() const { return ok_; }
    // The Set packet of `operation` around the attribute; null when it cannot be made.
    buflist *packet(uint16_t operation, const CommonParams &com) const;

private:
    BuftoolPtr buf_;
    bool ok_;
};

// Appends a node (and what follows it) to a chain held by an owner.
void append_packet(BuflistPtr &chain, buflist *node);

// Gathers page data into Send packets of 65534 bytes. Each full block leaves at once through
// `send` with the more flag; what is left is held for the next call, a flush or the last packet.
class SendDataBuffer {
public:
    // The packet is lent for the call only: it lives in the buffer, which the next bytes reuse.
    using Sender = int (*)(void *context, const buflist *packet);

    // Takes all bytes; 0, or -1 when a packet could not be built or sent (the bytes are taken
    // either way, and the block counts as sent).
    int append(std::span<const uint8_t> bytes, const CommonParams &com, Sender send, void *context);
    // Sends the held bytes (possibly none) with the more flag, or, for the last packet of a
    // job, without it. The held bytes are dropped only when the packet went out.
    int flush(const CommonParams &com, Sender send, void *context) {
        return send_held(1, com, send, context);
    }
    int finish(const CommonParams &com, Sender send, void *context) {
        return send_held(0, com, send, context);
    }

    // Room behind the held bytes, for page data read straight into the buffer; never empty,
    // as a full buffer leaves at once.
    std::span<uint8_t> space() { return std::span(packet_).subspan(kSendPrefixSize + held_); }
    // Takes `count` bytes written into space(); a buffer that became full leaves as in append.
    int commit(std::size_t count, const CommonParams &com, Sender send, void *context);

    std::size_t held() const { return held_; }
    // Bytes that left in full blocks.
    uint64_t total() const { return total_; }

private:
    int send_held(int more, const CommonParams &com, Sender send, void *context);
    // Sends the full buffer with the more flag and empties it, whatever became of the packet.
    int send_full(const CommonParams &com, Sender send, void *context);
    // Writes the Send header in front of the held bytes and hands the packet to `send`.
    int send_packet(int more, const CommonParams &com, Sender send, void *context);

    // Header and first body byte of a Send packet, in front of the page data.
    static constexpr std::size_t kSendPrefixSize = kOrdoHeaderSize + 1;
    // The whole Send packet: its header and body byte, then the held page data.
    std::array<uint8_t, kSendPrefixSize + kSendDataMax> packet_{};
    std::size_t held_ = 0;
    uint64_t total_ = 0;
};
