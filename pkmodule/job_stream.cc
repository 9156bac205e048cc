/*
 * Turns a job's settings and page data into big-endian packets and passes them to the information
 * service. Option values pick entries from constant tables, the picks wait in numbered slots, and
 * the filled slots become ExecuteMethod packets chained in slot order. Other settings are gathered
 * field by field in an AttrWriter, which yields a packet only if its writes all succeeded. Page
 * data takes a path without a chain: SendDataBuffer fills one fixed packet in place and lends it
 * to a callback. A chain is sent first and only then copied, masked and written to the debug
 * descriptor.
 */
#include "pkmodule/job_stream.h"

#include <strings.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "comm/ordo/ordo_packet.h"
#include "devinfo/info_api.h"
#include "pkmodule/model_method.h"

namespace {

// PDL-environment entries of the execute-method tables.
constexpr PdlEnvEntry kTranscriptionOn{255, "TRANSCRIPTION-MODE", "ON"};
constexpr PdlEnvEntry kSpLevelOff{255, "PRINT-SP-LEVEL", "OFF"};
constexpr PdlEnvEntry kSpLevel1{255, "PRINT-SP-LEVEL", "MODE1"};
constexpr PdlEnvEntry kSpLevel2{255, "PRINT-SP-LEVEL", "MODE2"};
constexpr PdlEnvEntry kSpLevel3{255, "PRINT-SP-LEVEL", "MODE3"};
constexpr PdlEnvEntry kSpLevel4{255, "PRINT-SP-LEVEL", "MODE4"};
constexpr PdlEnvEntry kSpLevel2Off{255, "PRINT-SP-LEVEL2", "OFF"};
constexpr PdlEnvEntry kSpLevel2Mode1{255, "PRINT-SP-LEVEL2", "MODE1"};
constexpr PdlEnvEntry kSpLevel2Mode2{255, "PRINT-SP-LEVEL2", "MODE2"};
constexpr PdlEnvEntry kSpLevel2Mode3{255, "PRINT-SP-LEVEL2", "MODE3"};
constexpr PdlEnvEntry kLowCurlOn{255, "SMALL-SIZE-LOWCURL", "ON"};
constexpr PdlEnvEntry kLowCurlOff{255, "SMALL-SIZE-LOWCURL", "OFF"};
constexpr PdlEnvEntry kSmooth1{255, "SPECIAL-SMOOTHING-MODE", "MODE1"};
constexpr PdlEnvEntry kSmooth2{255, "SPECIAL-SMOOTHING-MODE", "MODE2"};
constexpr PdlEnvEntry kSmooth3{255, "SPECIAL-SMOOTHING-MODE", "MODE3"};
constexpr PdlEnvEntry kSmooth4{255, "SPECIAL-SMOOTHING-MODE", "MODE4"};
constexpr PdlEnvEntry kSmooth5{255, "SPECIAL-SMOOTHING-MODE", "MODE5"};
constexpr PdlEnvEntry kSmooth6{255, "SPECIAL-SMOOTHING-MODE", "MODE6"};
constexpr PdlEnvEntry kPlainOff{255, "PLAIN-PAPER-MODE", "OFF"};
constexpr PdlEnvEntry kPlain1{255, "PLAIN-PAPER-MODE", "MODE1"};
constexpr PdlEnvEntry kPlain2{255, "PLAIN-PAPER-MODE", "MODE2"};
constexpr PdlEnvEntry kColorAuto{255, "D-SELECT-COLOR-MODE", "AUTO"};
constexpr PdlEnvEntry kColorColor{255, "D-SELECT-COLOR-MODE", "COLOR"};
constexpr PdlEnvEntry kColorMono{255, "D-SELECT-COLOR-MODE", "MONO"};
constexpr PdlEnvEntry kBias1{255, "DEVELOPING-BIAS-K", "MODE1"};
constexpr PdlEnvEntry kBias2{255, "DEVELOPING-BIAS-K", "MODE2"};
constexpr PdlEnvEntry kBias3{255, "DEVELOPING-BIAS-K", "MODE3"};
constexpr PdlEnvEntry kBias4{255, "DEVELOPING-BIAS-K", "MODE4"};
constexpr PdlEnvEntry kBias5{255, "DEVELOPING-BIAS-K", "MODE5"};
constexpr PdlEnvEntry kCheckPaperOff{255, "CHKPAPERSIZE", "OFF"};
constexpr PdlEnvEntry kPaperSaveOff{131, "PAPER-SAVE", "OFF"};
constexpr PdlEnvEntry kPaperSaveOn{131, "PAPER-SAVE", "ON"};

// Shares its option with special_print_mode_tbl but maps it differently: "Mode3" gives level MODE2
// here and MODE3 there. "Mode2" has no row, so it leaves the slot null and no packet is made.
constexpr PdlEnvRow transcription_mode_tbl[] = {
    {"Mode1", &kTranscriptionOn}, {"Mode3", &kSpLevel2}, {"Mode4", &kSpLevel3}};
constexpr PdlEnvRow special_print_mode_tbl[] = {
    {"Mode1", &kSpLevel1}, {"Mode2", &kSpLevel2}, {"Mode3", &kSpLevel3}};
constexpr PdlEnvRow small_size_curl_tbl[] = {{"True", &kLowCurlOn}, {"False", &kLowCurlOff}};
constexpr PdlEnvRow special_print_modeA_tbl[] = {{"Off", &kSpLevelOff},
                                                 {"Mode1", &kSpLevel1},
                                                 {"Mode2", &kSpLevel2},
                                                 {"Mode3", &kSpLevel3},
                                                 {"Mode4", &kSpLevel4}};
constexpr PdlEnvRow special_print_modeB_tbl[] = {{"Off", &kSpLevel2Off},
                                                 {"Mode1", &kSpLevel2Mode1},
                                                 {"Mode2", &kSpLevel2Mode2},
                                                 {"Mode3", &kSpLevel2Mode3}};
constexpr PdlEnvRow special_smooth_tbl[] = {{"Mode1", &kSmooth1}, {"Mode2", &kSmooth2},
                                            {"Mode3", &kSmooth3}, {"Mode4", &kSmooth4},
                                            {"Mode5", &kSmooth5}, {"Mode6", &kSmooth6}};
constexpr PdlEnvRow glossy_plain_paper_proc_tbl[] = {{"False", &kPlainOff}, {"True", &kPlain1}};
// Sets the same PLAIN-PAPER-MODE name as the glossy table above. If both options are given, two
// packets go out, this one second because slot 8 follows slot 7.
constexpr PdlEnvRow plain_paper_curl_correct_tbl[] = {
    {"Off", &kPlainOff}, {"Mode1", &kPlain1}, {"Mode2", &kPlain2}};
constexpr PdlEnvRow d_select_color_mode_tbl[] = {
    {"auto", &kColorAuto}, {"color", &kColorColor}, {"mono", &kColorMono}};
constexpr PdlEnvRow special_settings1_tbl[] = {{"Mode1", &kBias1},
                                               {"Mode2", &kBias2},
                                               {"Mode3", &kBias3},
                                               {"Mode4", &kBias4},
                                               {"Mode5", &kBias5}};
// Only "False" has a row; with "True" the lookup finds nothing and the job carries no CHKPAPERSIZE
// setting.
constexpr PdlEnvRow check_papersize_tbl[] = {{"False", &kCheckPaperOff}};
constexpr PdlEnvRow paper_save_tbl[] = {{"OFF", &kPaperSaveOff}, {"ON", &kPaperSaveOn}};

// Which ExecuteMethod bit and option fill which slot, through which table.
struct SlotRule {
    // Index into ExecMethodParams::slots, so it must stay below 16. It also fixes the packet's
    // place in the chain, whatever the order of the rules.
    std::size_t slot;
    // Tested against CommonParams::execute_method; without this bit the option is not even looked
    // up.
    uint32_t bit;
    std::string_view key;
    std::span<const PdlEnvRow> table;
};
// Slots 9, 10 and 12 have no rule and stay null. Two rules may share a bit, as slots 4 and 5 do
// with 0x10, or an option, as slots 1 and 2 do; "Mode1" with bits 0x2 and 0x4 both set fills both
// slots and gives two packets.
constexpr std::array<SlotRule, 12> kSlotRules{{
    {1, 0x2, "ZVSpecialPrintMode", transcription_mode_tbl},
    {2, 0x4, "ZVSpecialPrintMode", special_print_mode_tbl},
    {3, 0x8, "ZVSmallSizeCurl", small_size_curl_tbl},
    {4, 0x10, "ZVSpecialPrintAdjustmentA", special_print_modeA_tbl},
    {5, 0x10, "ZVSpecialPrintAdjustmentB", special_print_modeB_tbl},
    {6, 0x20, "ZVSpecialSmooth", special_smooth_tbl},
    {7, 0x40, "ZVGlossyPlainPaperProc", glossy_plain_paper_proc_tbl},
    {8, 0x80, "ZVPlainPaperCurlCorrect", plain_paper_curl_correct_tbl},
    {11, 0x400, "ZVColorMode", d_select_color_mode_tbl},
    {13, 0x800, "ZVBarCodeMode", special_settings1_tbl},
    {14, 0x2000, "ZVDetectPaperSize", check_papersize_tbl},
    {15, 0x1000, "ZVPaperSave", paper_save_tbl},
}};

// Handled outside kSlotRules because toner saving is kept as a text and uses a different body
// layout from the table entries.
constexpr uint32_t kTonerSavingBit = 0x1;
constexpr uint16_t kMethodTonerSaving = 8192;
constexpr uint16_t kMethodPdlEnv = 143;
constexpr uint16_t kAttrPassword = 19;

// A big-endian 16-bit field of a packet.
uint16_t zGet16(const uint8_t *at) {
    // The caller must have checked that two bytes are there. Bytes 0x01 0x2C give 256 + 44 = 300.
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Zeroes the characters of a counted password value that starts at `at`, within `end`.
void zZeroCountedText(uint8_t *at, const uint8_t *end) {
    // With no byte left there is no length byte to read either.
    if (at >= end) {
        return;
    }
    // The length byte is kept and only the characters are cleared, limited to what the packet
    // holds: a length of 7 with 4 bytes left clears 4.
    const std::size_t n = *at;
    const std::size_t room = static_cast<std::size_t>(end - at - 1);
    std::memset(at + 1, 0, n < room ? n : room);
}

// Blanks the PIN word and any password attribute of one packet.
void zMaskPacket(uint8_t *packet, std::size_t size) {
    // Anything shorter than a header has no complete PIN word to blank and is left as it is.
    if (size < kOrdoHeaderSize) {
        return;
    }
    // Done before the operation is looked at, since the header of every packet carries the PIN.
    std::memset(packet + 14, 0, 4);
    uint8_t *body = packet + kOrdoHeaderSize;
    const uint8_t *end = packet + size;
    const uint16_t operation = zGet16(packet + 4);
    // A SetJob body is one attribute: two bytes of number, then the value. The value of a password
    // starts with its length byte, so the text to blank begins at body + 2.
    if (operation == kOpSetJob && end - body >= 2 && zGet16(body) == kAttrPassword) {
        zZeroCountedText(body + 2, end);
    } else if (operation == kOpJobStart2 && end - body >= 2) {
        // A JobStart2 body has two leading bytes, then attributes in a row, each made of a 16-bit
        // number, a 16-bit length and the value.
        uint8_t *at = body + 2;
        // Four bytes are the least an attribute can take, so a shorter rest ends the walk.
        while (end - at >= 4) {
            const uint16_t number = zGet16(at);
            const std::size_t length = zGet16(at + 2);
            uint8_t *value = at + 4;
            const std::size_t room = static_cast<std::size_t>(end - value);
            if (number == kAttrPassword) {
                // The end passed on is the smaller of the attribute's own end and the packet's
                // end, so a wrong length can't make the blanking run past the packet.
                zZeroCountedText(value, value + (length < room ? length : room));
            }
            // A value that reaches or passes the end of the packet is the last one. Stopping here
            // keeps `at` from being moved beyond the buffer.
            if (length >= room) {
                break;
            }
            at = value + length;
        }
    }
}

// Writes the 20 header bytes of a job-stream packet at `at`.
void zWriteJobHeader(uint8_t *at, uint16_t operation, uint8_t flags, uint16_t body_length,
                     const CommonParams &com) {
    const uint16_t request = (com.model_method & kMMRequestOne) != 0 ? 1 : 0;
    ordoMakeHeader(at, kOrdoVersion, flags, operation, request, body_length,
                   static_cast<uint32_t>(com.department_id),
                   static_cast<uint32_t>(com.department_pin));
}

}  // namespace

// Starts a packet: a buffer of header plus body size, header written.
BuftoolPtr common_packet_new(uint16_t operation, uint8_t flags, uint16_t body_length,
                             const CommonParams &com) {
    // The header states the body length before the body exists, so the caller must append exactly
    // body_length bytes. The sum is taken in 32 bits: 20 + 65535 = 65555 would not fit in 16.
    BuftoolPtr buf(
        buftool_new(static_cast<int32_t>(kOrdoHeaderSize) + body_length, kBuftoolBigEndian));
    if (!buf) {
        return nullptr;
    }
    std::array<uint8_t, kOrdoHeaderSize> header{};
    zWriteJobHeader(header.data(), operation, flags, body_length, com);
    buftool_write(buf.get(), header.data(), static_cast<int32_t>(header.size()));
    return buf;
}

// Copies the bytes written so far into a new node.
buflist *packet_node(buftool *packet) {
    if (packet == nullptr) {
        return nullptr;
    }
    // Takes the write position, not the capacity, as the packet size; a body left short would
    // therefore give a node shorter than its header says.
    return buflist_new(buftool_data(packet), buftool_pos(packet));
}

// One packet around a ready body.
buflist *body_packet_new(uint16_t operation, std::span<const uint8_t> body,
                         const CommonParams &com) {
    // The header's length field has 16 bits, so 65535 bytes is the longest body; a longer one is
    // refused before the cast could cut it.
    if (body.size() > 0xFFFF) {
        return nullptr;
    }
    BuftoolPtr packet = common_packet_new(operation, 0, static_cast<uint16_t>(body.size()), com);
    if (!packet ||
        buftool_write(packet.get(), body.data(), static_cast<int32_t>(body.size())) < 0) {
        return nullptr;
    }
    return packet_node(packet.get());
}

// One data packet.
buflist *send_new(const uint8_t *data, std::size_t count, int more, const CommonParams &com) {
    // The limit is one below the 16-bit maximum because the 0x01 byte in front of the data counts
    // as body: 65534 + 1 = 65535. A count of 0 is allowed, even with null data, and gives a body
    // of that one byte.
    if (count > kSendDataMax || (count > 0 && data == nullptr)) {
        return nullptr;
    }
    BuftoolPtr packet =
        common_packet_new(kOpSend, more != 0 ? 2 : 0, static_cast<uint16_t>(count + 1), com);
    if (!packet || buftool_write_byte(packet.get(), 0x01) < 0 ||
        buftool_write(packet.get(), data, static_cast<int32_t>(count)) < 0) {
        return nullptr;
    }
    return packet_node(packet.get());
}

// Looks an option value up in an execute-method table.
const PdlEnvEntry *find_set_pdl_env(std::span<const PdlEnvRow> table, std::string_view value) {
    for (const PdlEnvRow &row : table) {
        // Sizes are compared first because strncasecmp looks only at the given number of
        // characters: without this, "Mode" would match the row "Mode1".
        if (row.option_value.size() == value.size() &&
            ::strncasecmp(row.option_value.data(), value.data(), value.size()) == 0) {
            return row.entry;
        }
    }
    return nullptr;
}

// Fills the execute-method slots.
void set_exec_method_params(const OptionList *options, const CommonParams &com,
                            ExecMethodParams *params) {
    *params = ExecMethodParams{};
    if ((com.execute_method & kTonerSavingBit) != 0) {
        if (const auto value = option_value(options, "ZVTonerSaving")) {
            if (::strcasecmp(value->c_str(), "True") == 0) {
                // Points to a literal, so the view outlives the option value it was chosen from. A
                // value other than True or False leaves the text empty, which means no packet.
                params->toner_saving = "ON";
            } else if (::strcasecmp(value->c_str(), "False") == 0) {
                params->toner_saving = "OFF";
            }
        }
    }
    for (const SlotRule &rule : kSlotRules) {
        if ((com.execute_method & rule.bit) == 0) {
            continue;
        }
        if (const auto value = option_value(options, rule.key)) {
            // An unknown value stores null, the same as an option that was not given. The stored
            // pointers refer to the constant entries above, so the slots own nothing.
            params->slots[rule.slot] = find_set_pdl_env(rule.table, *value);
        }
    }
}

// Appends a length-prefixed text.
int write_counted_text(buftool *buf, std::string_view text) {
    // The length must fit one byte, so 255 characters is the maximum and a longer text fails
    // before anything is written. An empty text still writes its zero length byte.
    if (text.size() > 0xFF || buftool_write_byte(buf, static_cast<int>(text.size())) < 0 ||
        buftool_write(buf, text.data(), static_cast<int32_t>(text.size())) < 0) {
        return -1;
    }
    // Counts the length byte too: "TONER-SAVING" has 12 characters and returns 13.
    return static_cast<int>(text.size()) + 1;
}

// One ExecuteMethod packet around the bytes written to `body`.
buflist *execute_method_new(buftool *body, const CommonParams &com) {
    if (body == nullptr) {
        return nullptr;
    }
    return body_packet_new(
        kOpExecuteMethod,
        std::span(buftool_data(body), static_cast<std::size_t>(buftool_pos(body))), com);
}

// Builds the job's ExecuteMethod packets in slot order.
buflist *create_execute_method(const ExecMethodParams &params, const CommonParams &com) {
    // Owns the packets made so far, so a return on failure frees them.
    BuflistPtr chain;
    const auto append = [&chain](buflist *node) {
        if (node == nullptr) {
            return false;
        }
        // The chain must be released before the new head is stored: adding to a non-empty chain
        // normally gives back the same head, and reset would then free the nodes it is meant to
        // keep.
        chain.reset(buflist_add_tail(chain.release(), node));
        return true;
    };
    if (!params.toner_saving.empty()) {
        BuftoolPtr body(buftool_new(512, kBuftoolBigEndian));
        // Body layout: a zero long, the method number, an empty counted text, then name and value
        // as counted texts. For "ON" that is 4 + 2 + 1 + 13 + 3 = 23 bytes.
        if (!body || buftool_write_long(body.get(), 0) < 0 ||
            buftool_write_short(body.get(), kMethodTonerSaving) < 0 ||
            write_counted_text(body.get(), "") < 0 ||
            write_counted_text(body.get(), "TONER-SAVING") < 0 ||
            write_counted_text(body.get(), params.toner_saving) < 0 ||
            !append(execute_method_new(body.get(), com))) {
            return nullptr;
        }
    }
    // Starts at 1 because slot 0 stands for the toner-saving text, whose packet was put first
    // above.
    for (std::size_t slot = 1; slot < params.slots.size(); ++slot) {
        const PdlEnvEntry *entry = params.slots[slot];
        if (entry == nullptr) {
            continue;
        }
        BuftoolPtr body(buftool_new(1024, kBuftoolBigEndian));
        // Here the entry number stands where the toner-saving body has its empty text. PAPER-SAVE
        // with ON takes 4 + 2 + 2 + 11 + 3 = 22 bytes.
        if (!body || buftool_write_long(body.get(), 0) < 0 ||
            buftool_write_short(body.get(), kMethodPdlEnv) < 0 ||
            buftool_write_short(body.get(), entry->number) < 0 ||
            write_counted_text(body.get(), entry->name) < 0 ||
            write_counted_text(body.get(), entry->value) < 0 ||
            !append(execute_method_new(body.get(), com))) {
            return nullptr;
        }
    }
    // Null if no slot was filled. A failed packet also returns null, so the result alone does not
    // tell the two cases apart.
    return chain.release();
}

// Writes the masked copy of a chain.
long write_debug_copy(const buflist *chain, int fd) {
    // Descriptor 0 counts as no debug file, matching CommonParams::debug_fd.
    if (chain == nullptr || fd <= 0) {
        return 0;
    }
    // Masking overwrites packet bytes, so it works on a duplicate; if that can't be made, nothing
    // is written rather than the unmasked chain.
    BuflistPtr copy(buflist_dup(chain));
    if (!copy) {
        return -1;
    }
    for (buflist *node = copy.get(); node != nullptr; node = node->next) {
        if (node->data != nullptr && node->size > 0) {
            zMaskPacket(node->data, static_cast<std::size_t>(node->size));
        }
    }
    return buflist_write(copy.get(), fd);
}

// Sends a chain packet by packet through the information service.
int write_packet_list(InfoSessionRec *session, const buflist *chain, int debug_fd,
                      std::chrono::milliseconds stall_limit) {
    for (const buflist *node = chain; node != nullptr; node = node->next) {
        // A negative size would turn into a huge span length below. An empty node with null data
        // is accepted.
        if (node->size < 0 || (node->size > 0 && node->data == nullptr)) {
            return -1;
        }
        // Lives outside the lambda so that the plug-in's own code is still known after the write
        // loop has reduced it to an errno value.
        int plugin_result = 0;
        // Adapts the plug-in call to the manner of POSIX write: the number of bytes taken, or -1
        // with errno set.
        const auto attempt = [&](const std::byte *data, std::size_t size) -> ssize_t {
            // Packets are far below 2 GiB, so the count fits the plug-in's 32-bit length.
            int32_t length = static_cast<int32_t>(size);
            plugin_result = Info_commJobWrite(session, data, &length);
            // These two codes go into errno unchanged, which lets the write loop tell a passing
            // condition from a real failure.
            if (plugin_result == EINTR || plugin_result == EAGAIN) {
                errno = plugin_result;
                return -1;
            }
            // Other plug-in codes need not be errno values, so the loop sees EIO while
            // plugin_result keeps the code for the caller.
            if (plugin_result != 0) {
                errno = EIO;
                return -1;
            }
            // `length` now holds the count the plug-in reports as taken. One outside 0 to size
            // can't be used to advance, so it becomes a failure, and -1 is stored because the
            // plug-in itself had reported success.
            if (length < 0 || static_cast<std::size_t>(length) > size) {
                plugin_result = -1;
                errno = EIO;
                return -1;
            }
            return length;
        };
        const std::span<const std::byte> packet(reinterpret_cast<const std::byte *>(node->data),
                                                static_cast<std::size_t>(node->size));
        const zv::base::WriteResult result = zv::base::WriteWhole(attempt, packet, stall_limit);
        if (!result.ok()) {
            // The status is checked too because a stall can leave EAGAIN in plugin_result; the
            // caller then gets -1, not that code.
            return result.status == zv::base::WriteStatus::kError && plugin_result != 0
                       ? plugin_result
                       : -1;
        }
    }
    // Reached only after the last packet went out. The result of the copy is dropped, so a failed
    // debug write does not fail the job.
    if (debug_fd > 0) {
        write_debug_copy(chain, debug_fd);
    }
    return 0;
}

// ok_ is set from buf_, which relies on buf_ being declared first in the class. The attribute
// number goes in at once, ahead of any value field.
AttrWriter::AttrWriter(uint16_t number)
    : buf_(buftool_new(1024, kBuftoolBigEndian)), ok_(buf_ != nullptr) {
    u16(number);
}

// Like the other writers, it does nothing once ok_ is false. That keeps a null buffer from being
// used and lets calls be chained with a single check at the end.
AttrWriter &AttrWriter::u8(unsigned value) {
    ok_ = ok_ && buftool_write_byte(buf_.get(), static_cast<int>(value)) >= 0;
    return *this;
}

AttrWriter &AttrWriter::u16(unsigned value) {
    ok_ = ok_ && buftool_write_short(buf_.get(), static_cast<int>(value)) >= 0;
    return *this;
}

AttrWriter &AttrWriter::u32(uint32_t value) {
    ok_ = ok_ && buftool_write_long(buf_.get(), value) >= 0;
    return *this;
}

AttrWriter &AttrWriter::bytes(std::span<const uint8_t> value) {
    ok_ = ok_ && buftool_write(buf_.get(), value.data(), static_cast<int32_t>(value.size())) >= 0;
    return *this;
}

// Writes no length, so the reader must know the size from elsewhere; counted() puts the length in
// front.
AttrWriter &AttrWriter::text(std::string_view value) {
    ok_ = ok_ && buftool_write(buf_.get(), value.data(), static_cast<int32_t>(value.size())) >= 0;
    return *this;
}

// A text over 255 characters marks the whole attribute as failed instead of being cut.
AttrWriter &AttrWriter::counted(std::string_view value) {
    ok_ = ok_ && write_counted_text(buf_.get(), value) >= 0;
    return *this;
}

// An attribute with a failed write is never sent in part. The writer keeps its buffer, so the call
// does not use it up.
buflist *AttrWriter::packet(uint16_t operation, const CommonParams &com) const {
    if (!ok_) {
        return nullptr;
    }
    return body_packet_new(
        operation,
        std::span(buftool_data(buf_.get()), static_cast<std::size_t>(buftool_pos(buf_.get()))),
        com);
}

// Appends a node to an owned chain.
void append_packet(BuflistPtr &chain, buflist *node) {
    chain.reset(buflist_add_tail(chain.release(), node));
}

// Fills the block and sends every full one.
int SendDataBuffer::append(std::span<const uint8_t> bytes, const CommonParams &com, Sender send,
                           void *context) {
    int result = 0;
    uint8_t *data = packet_.data() + kSendPrefixSize;
    // Loops while the bytes would fill the block exactly or overflow it, so fewer than 65534 bytes
    // are held afterwards. With 65000 held and 1000 coming in, 534 complete the block, it is sent,
    // and 466 remain for the copy below.
    while (held_ + bytes.size() > kSendDataMax - 1) {
        const std::size_t take = kSendDataMax - held_;
        std::memcpy(data + held_, bytes.data(), take);
        bytes = bytes.subspan(take);
        held_ = kSendDataMax;
        // A failure is remembered but does not stop the loop: later blocks are still tried, and
        // the call returns -1 even if they succeed.
        if (send_full(com, send, context) != 0) {
            result = -1;
        }
    }
    // Skips the copy for an empty span, whose data pointer may be null; memcpy does not allow that
    // even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(data + held_, bytes.data(), bytes.size());
        held_ += bytes.size();
    }
    return result;
}

int SendDataBuffer::commit(std::size_t count, const CommonParams &com, Sender send, void *context) {
    // The count is limited to the room left: with 65000 held, a count of 600 adds 534, and the
    // full block is then sent.
    held_ += count < kSendDataMax - held_ ? count : kSendDataMax - held_;
    return held_ == kSendDataMax ? send_full(com, send, context) : 0;
}

int SendDataBuffer::send_full(const CommonParams &com, Sender send, void *context) {
    const int result = send_packet(1, com, send, context) != 0 ? -1 : 0;
    total_ += kSendDataMax;  // the block counts as sent either way
    // Emptied after a failure as well, which is what guarantees that space() has room and that
    // append can go on.
    held_ = 0;
    return result;
}

// Sends what is held as one packet.
int SendDataBuffer::send_held(int more, const CommonParams &com, Sender send, void *context) {
    // Unlike send_full, a failure keeps the held bytes, so the caller can flush or finish again
    // with the same data.
    if (send_packet(more, com, send, context) != 0) {
        return -1;
    }
    held_ = 0;
    return 0;
}

// The packet is made in place in front of the held bytes and lent to the sender, so page data is
// neither copied again nor put into freshly allocated (and cleared) memory for each packet.
int SendDataBuffer::send_packet(int more, const CommonParams &com, Sender send, void *context) {
    // Written anew for each packet because the flags and the length change. The length includes
    // the 0x01 byte, so a full block gives 65535, the most the field can hold.
    zWriteJobHeader(packet_.data(), kOpSend, more != 0 ? 2 : 0, static_cast<uint16_t>(held_ + 1),
                    com);
    packet_[kOrdoHeaderSize] = 0x01;
    // A node on the stack that borrows packet_; the sender must not free it or keep it. Its zeroed
    // `next` makes it a chain of one, fit for code that walks a chain.
    buflist view{};
    view.data = packet_.data();
    // Header, 0x01 byte and data together: 20 + 1 + 65534 = 65555 bytes for a full block.
    view.size = static_cast<int32_t>(kSendPrefixSize + held_);
    return send(context, &view);
}
