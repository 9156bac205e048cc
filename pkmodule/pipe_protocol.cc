/*
 * Moves command, reply and page data frames over pipe descriptors and converts the texts they
 * carry to and from records. The client end builds a whole frame in a little-endian buffer, writes
 * it, and later reads a reply whose code has to match the command. The other end reads one header
 * per call, takes the payload, runs one handler operation and replies. Frames carry no marker to
 * find the next one by, so a reader stays in step only by taking exactly the announced number of
 * bytes. The one value kept between commands is the result of the last data piece.
 */
#include "pkmodule/pipe_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "pkmodule/buftool.h"
#include "pkmodule/log.h"

namespace zvpipe {
namespace {

// Reads and drops `count` bytes so that the pipe stays in step; 0 or -1.
int zDrain(int fd, std::size_t count) {
    // A fixed scratch buffer keeps memory use constant for any count: 10000 bytes are dropped as
    // 4096, 4096 and 1808.
    std::array<uint8_t, 4096> scratch{};
    while (count > 0) {
        const std::size_t piece = count < scratch.size() ? count : scratch.size();
        if (read_pipe(fd, scratch.data(), piece) != 0) {
            return -1;
        }
        count -= piece;
    }
    return 0;
}

// The text of a 64-byte field: at most 63 characters, whether or not it is terminated.
std::string_view zField(const char (&field)[64]) {
    // The limit of 63 keeps the scan inside this field, so one without a zero cannot run on into
    // the next field of the record.
    return std::string_view(field, strnlen(field, sizeof(field) - 1));
}

// True for the white space the text parsers skip.
bool zIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads a payload of `length` bytes into a zero-terminated buffer; false when it cannot.
bool zReadPayload(int fd, int length, std::vector<uint8_t> &out) {
    // Refused before the cast below, which would turn a negative length into a huge size. Nothing
    // is read from the pipe in this case.
    if (length < 0) {
        return false;
    }
    // One byte more than the payload, all zero, so the content can be used as a C string even when
    // the client sent no terminator, and out[0] exists for a length of 0.
    out.assign(static_cast<std::size_t>(length) + 1, 0);
    return read_pipe(fd, out.data(), static_cast<std::size_t>(length)) == 0;
}

// Reads and drops the payload of a command whose payload means nothing to the program.
void zSkipPayload(int fd, int length) {
    if (length > 0) {
        // The result is dropped on purpose of the flow: a pipe that closed here is noticed when
        // the next header is read.
        zDrain(fd, static_cast<std::size_t>(length));
    }
}

// Command 7: answer at once with the stored result, then take the piece from the data pipe.
void zServePageData(ServerPipes &pipes, CommandHandler &handler, int length) {
    // The reply goes out before the payload is read, so it can only carry the outcome of the piece
    // before. If piece A fails and piece B follows, the client learns of A's failure from the
    // answer to B.
    send_response(pipes.reply_fd, kPageData, pipes.last_data_result, 0, nullptr);

    long count = 0;
    std::vector<uint8_t> payload;
    if (length < 0) {
        ErrorPrint("DEBUG: procwrapSendData: payload length out of range\n");
        pipes.last_data_result = -1;
        return;
    }
    if (!zReadPayload(pipes.command_fd, length, payload)) {
        ErrorPrint("DEBUG: procwrapSendData: payload read error\n");
        pipes.last_data_result = -1;
        return;
    }
    if (parse_data_count(std::span(payload.data(), static_cast<std::size_t>(length)), &count) !=
            0 ||
        count < 0) {
        // Nothing is taken from the data pipe: we cannot know how much the client wrote.
        ErrorPrint("DEBUG: procwrapSendData: bad data count\n");
        pipes.last_data_result = -1;
        return;
    }
    if (count == 0) {
        pipes.last_data_result = handler.send_data({});
        return;
    }
    // The piece is taken in chunks, so any count works without holding it whole in memory;
    // every byte is read even after a failure, to keep the data pipe in step with the commands.
    std::vector<uint8_t> chunk;
    int result = 0;
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > 0) {
        // Asked again for every chunk, because the room can change as bytes arrive. One piece may
        // therefore mix chunks read straight into the handler with chunks passed through the local
        // buffer.
        std::span<uint8_t> room = handler.data_space();
        const bool direct = !room.empty();
        if (!direct) {
            if (chunk.empty()) {
                // Sized once, at the first chunk that needs it. The remaining count only shrinks,
                // so the buffer is big enough for later chunks: 100000 bytes go as 65534 and then
                // 34466.
                chunk.resize(remaining < kDataChunk ? remaining : kDataChunk);
            }
            room = chunk;
        }
        // Bounded by both the room and the count. Reading past the count would take bytes of the
        // next piece or wait for bytes that are not coming.
        const std::size_t piece = remaining < room.size() ? remaining : room.size();
        if (read_pipe(pipes.data_fd, room.data(), piece) != 0) {
            ErrorPrint("DEBUG: procwrapSendData: data read error\n");
            // A failed read ends the loop, since the rest cannot be fetched; a failing handler
            // below does not.
            result = -1;
            break;
        }
        // Bytes read directly are already in place, so the handler is told only how many;
        // otherwise it gets the filled part of the local buffer.
        const int taken =
            direct ? handler.data_received(piece) : handler.send_data(room.first(piece));
        if (taken != 0) {
            // Once set, the failure stays: a later chunk that succeeds does not reset it, so one
            // bad chunk marks the whole piece.
            result = -1;
        }
        remaining -= piece;
    }
    pipes.last_data_result = result;
}

}  // namespace

// Reads exactly `count` bytes; a stream that ends first is a failure.
int read_pipe(int fd, void *buffer, std::size_t count) {
    return zv::base::ReadExactly(fd, buffer, count).ok() ? 0 : -1;
}

// Writes all bytes.
int write_pipe(int fd, const void *bytes, std::size_t count) {
    return zv::base::WriteAll(fd, bytes, count) ? 0 : -1;
}

// Builds a command frame in a little-endian buffer.
std::vector<uint8_t> encode_command(uint16_t code, std::span<const uint8_t> payload) {
    // An empty vector can stand for failure because a valid frame has at least its 4 header bytes,
    // even without a payload.
    if (payload.size() > kMaxPayload) {
        return {};
    }
    const auto length = static_cast<int32_t>(payload.size());
    // Code 7 with the payload "512" and its zero becomes 07 00 04 00 35 31 32 00.
    BuftoolPtr frame(
        buftool_new(static_cast<int32_t>(kCommandHeaderSize) + length, kBuftoolLittleEndian));
    if (!frame || buftool_write_short(frame.get(), code) < 0 ||
        buftool_write_short(frame.get(), length) < 0 ||
        buftool_write(frame.get(), payload.data(), length) < 0) {
        return {};
    }
    const uint8_t *data = buftool_data(frame.get());
    // Copied out, because the frame buffer is released on return.
    return std::vector<uint8_t>(data, data + buftool_size(frame.get()));
}

// Writes one command frame whole.
int write_command(int fd, uint16_t code, std::span<const uint8_t> payload) {
    const std::vector<uint8_t> frame = encode_command(code, payload);
    if (frame.empty()) {
        return -1;
    }
    return write_pipe(fd, frame.data(), frame.size());
}

// The decimal count text of a data piece with its terminating zero.
std::vector<uint8_t> data_count_payload(std::size_t count) {
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%zu", count);
    // snprintf does not count the terminator, hence the extra 1: a count of 512 gives 4 bytes.
    return std::vector<uint8_t>(text, text + n + 1);
}

// Reads one reply frame and checks that it answers the expected command.
int read_reply(int fd, uint16_t expected_code, int16_t *length, std::vector<uint8_t> *payload) {
    std::array<uint8_t, kReplyHeaderSize> header{};
    if (read_pipe(fd, header.data(), header.size()) != 0) {
        return -1;
    }
    BuftoolPtr frame(buftool_new(static_cast<int32_t>(header.size()), kBuftoolLittleEndian));
    if (!frame) {
        return -1;
    }
    buftool_write(frame.get(), header.data(), static_cast<int32_t>(header.size()));
    // Back to the first header byte, so that the reads below start with the code and follow the
    // order on the wire.
    buftool_set_pos(frame.get(), 0);
    uint16_t code = 0;
    uint16_t result = 0;
    uint16_t size = 0;
    buftool_read_short(frame.get(), &code);
    buftool_read_short(frame.get(), &result);
    buftool_read_short(frame.get(), &size);
    // The field travels as 16 unsigned bits, and the cast restores the sign: 0xFFFF becomes -1.
    const auto signed_size = static_cast<int16_t>(size);
    if (length != nullptr) {
        *length = signed_size;
    }
    if (code != expected_code) {
        // By now the length has been stored although the call fails, while the caller's payload
        // vector keeps its old content.
        return -1;
    }
    if (signed_size > 0) {
        if (payload != nullptr) {
            payload->assign(static_cast<std::size_t>(signed_size), 0);
            if (read_pipe(fd, payload->data(), payload->size()) != 0) {
                return -1;
            }
        } else if (zDrain(fd, static_cast<std::size_t>(signed_size)) != 0) {
            return -1;
        }
    } else if (payload != nullptr) {
        // Emptied so that a caller reusing one vector does not take an earlier reply's bytes for
        // this one's.
        payload->clear();
    }
    // A reply whose own result is -1 looks the same to the caller as a reply that could not be
    // read.
    return static_cast<int16_t>(result);
}

// Reads the 4-byte header of the next command.
int read_command_header(int fd, CommandHeader *header) {
    std::array<uint8_t, kCommandHeaderSize> bytes{};
    // The pointer is tested first, so a null header takes no bytes from the pipe.
    if (header == nullptr || read_pipe(fd, bytes.data(), bytes.size()) != 0) {
        return -1;
    }
    BuftoolPtr frame(buftool_new(static_cast<int32_t>(bytes.size()), kBuftoolLittleEndian));
    if (!frame) {
        return -1;
    }
    buftool_write(frame.get(), bytes.data(), static_cast<int32_t>(bytes.size()));
    buftool_set_pos(frame.get(), 0);
    uint16_t code = 0;
    uint16_t length = 0;
    buftool_read_short(frame.get(), &code);
    buftool_read_short(frame.get(), &length);
    header->code = code;
    // A field of 40000 arrives here as -25536, which serve_command reports and the payload readers
    // refuse.
    header->length = static_cast<int16_t>(length);
    return 0;
}

// Builds a reply frame and writes it whole.
int send_response(int fd, uint16_t code, int result, int length, const void *payload) {
    if (length < 0 || static_cast<std::size_t>(length) > kMaxPayload ||
        (length > 0 && payload == nullptr)) {
        // An unusable length or a missing payload shrinks the reply to its header instead of
        // cancelling it, so the waiting client still gets the code and the result.
        length = 0;
    }
    BuftoolPtr frame(
        buftool_new(length + static_cast<int32_t>(kReplyHeaderSize), kBuftoolLittleEndian));
    if (!frame) {
        return -1;
    }
    buftool_write_short(frame.get(), code);
    buftool_write_short(frame.get(), result);
    buftool_write_short(frame.get(), length);
    buftool_write(frame.get(), payload, length);
    if (write_pipe(fd, buftool_data(frame.get()),
                   static_cast<std::size_t>(buftool_size(frame.get()))) != 0) {
        ErrorPrint("DEBUG: send_response: Error\n");
    }
    return 0;
}

// Reads the decimal count of a data piece; nothing past the payload is looked at.
int parse_data_count(std::span<const uint8_t> payload, long *count) {
    // The copy supplies the terminator that strtol needs, since the payload itself may lack one.
    std::string text(reinterpret_cast<const char *>(payload.data()),
                     strnlen(reinterpret_cast<const char *>(payload.data()), payload.size()));
    // Also covers a payload that starts with a zero byte. Without this test strtol would find no
    // digits and the text would be refused.
    if (text.empty()) {
        *count = 0;
        return 0;
    }
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Refuses text without digits, text with anything after the number such as "12x", and values
    // outside the range of long. A minus sign passes: "-5" yields -5, and the caller has to reject
    // it.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
        return -1;
    }
    *count = value;
    return 0;
}

// Splits a calibration request into name/value pairs.
std::vector<CalibPair> parse_calib_request(std::span<const uint8_t> payload) {
    std::string_view text(reinterpret_cast<const char *>(payload.data()),
                          strnlen(reinterpret_cast<const char *>(payload.data()), payload.size()));
    std::vector<std::string_view> tokens;
    // A closing ";" adds no empty token, because the loop ends with the text, but an empty token
    // in the middle is kept: "a;;b;2" gives the pairs (a, empty) and (b, 2).
    while (!text.empty()) {
        const std::size_t cut = text.find(';');
        tokens.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) {
            break;
        }
        text.remove_prefix(cut + 1);
    }
    std::vector<CalibPair> pairs;
    // Names sit at even positions and values at odd ones. With "a;1;b" the last name has no
    // partner, so only (a, 1) is returned.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        pairs.emplace_back(std::string(tokens[i]), std::string(tokens[i + 1]));
    }
    return pairs;
}

// Copies a value into a 64-byte page-information field, cut to 63 characters.
void set_page_info_field(char (&field)[64], std::string_view value) {
    // One byte is kept for the zero, so a value of 70 characters is stored as its first 63. Bytes
    // behind the zero keep what they held.
    const std::size_t n = value.size() < sizeof(field) - 1 ? value.size() : sizeof(field) - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// The page-information text in the fixed order.
std::string format_page_info(const PageInfo &info) {
    std::string text;
    // An empty field still yields its item, as in "media_type=;", so the text has the same nine
    // items for any record.
    const auto item = [&text](std::string_view name, const char(&field)[64]) {
        text.append(name).append("=").append(zField(field)).append(";");
    };
    // At full length the nine items take 675 characters, far below kMaxPayload, so the reply that
    // carries them is not cut down to a bare header.
    item("page_name", info.page_name);
    item("page_orient", info.page_orient);
    item("resolution", info.resolution);
    item("color_mode", info.color_mode);
    item("media_type", info.media_type);
    item("toner_save", info.toner_save);
    item("bind_edge", info.bind_edge);
    item("bind_edge_shift", info.bind_edge_shift);
    item("duplex", info.duplex);
    return text;
}

// Reads the items of a page-information text into the record.
void parse_page_info(std::string_view text, PageInfo *info) {
    // Pointing to the whole array rather than its first character keeps the size of 64 in the
    // type, which set_page_info_field requires.
    struct Slot {
        std::string_view name;
        char (*field)[64];
    };
    const std::array<Slot, 9> slots{{
        {"page_name", &info->page_name},
        {"page_orient", &info->page_orient},
        {"resolution", &info->resolution},
        {"color_mode", &info->color_mode},
        {"media_type", &info->media_type},
        {"toner_save", &info->toner_save},
        {"bind_edge", &info->bind_edge},
        {"bind_edge_shift", &info->bind_edge_shift},
        {"duplex", &info->duplex},
    }};
    const std::size_t zero = text.find('\0');
    // A reply's payload length counts the terminating zero, so the view is ended there and nothing
    // behind it is parsed.
    if (zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    while (!text.empty()) {
        // White space is skipped before a name and before a value, but not after them: "duplex
        // =True;" gives the name "duplex " with its space, which matches no slot.
        while (!text.empty() && zIsSpace(text.front())) {
            text.remove_prefix(1);
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return;
        }
        const std::string_view name = text.substr(0, equals);
        text.remove_prefix(equals + 1);
        while (!text.empty() && zIsSpace(text.front())) {
            text.remove_prefix(1);
        }
        const std::size_t semi = text.find(';');
        const std::string_view value = text.substr(0, semi);
        // A last item without ";" takes the rest of the text as its value, and the emptied view
        // ends the loop.
        text.remove_prefix(semi == std::string_view::npos ? text.size() : semi + 1);
        // A repeated name overwrites the earlier value, so the last one counts. Fields the text
        // does not name are left alone, so the caller must have initialised the record.
        for (const Slot &slot : slots) {
            if (slot.name == name) {
                set_page_info_field(*slot.field, value);
            }
        }
    }
}

// Serves one command: header, operation, reply.
ServeResult serve_command(ServerPipes &pipes, CommandHandler &handler) {
    CommandHeader header{};
    if (read_command_header(pipes.command_fd, &header) != 0) {
        return ServeResult::kHeaderError;
    }
    const int length = header.length;
    // Only logged here, not refused: zSkipPayload reads nothing for a negative length and
    // zReadPayload fails, so a command that expects a reply still gets one.
    if (length < 0) {
        ErrorPrint("DEBUG: procwrapCmdCheck: payload length out of range\n");
    }
    switch (header.code) {
        case kStartOutput:
        case kEndOutput:
        case kFlushData:
        case kNextPage:
        case kSetDeviceClock: {
            // The payload is taken before the operation runs, so the pipe is at the next header
            // however the handler fares.
            zSkipPayload(pipes.command_fd, length);
            int result = 0;
            switch (header.code) {
                case kStartOutput: result = handler.start_output(); break;
                case kEndOutput: result = handler.end_output(); break;
                case kFlushData: result = handler.flush_send_data(); break;
                case kNextPage: result = handler.next_page(); break;
                // Only kSetDeviceClock can get here, as the outer cases let in just these five
                // codes.
                default: result = handler.set_time(); break;
            }
            send_response(pipes.reply_fd, header.code, result, 0, nullptr);
            return ServeResult::kServed;
        }
        case kJobAttributes:
        case kDocumentAttributes:
        case kPageAttributes: {
            std::vector<uint8_t> text;
            int result = -1;
            // When the payload cannot be read the handler is not called, and the preset -1 is sent
            // so that the client is not left waiting.
            if (zReadPayload(pipes.command_fd, length, text)) {
                result = handler.set_attributes(header.code,
                                                reinterpret_cast<const char *>(text.data()));
            }
            send_response(pipes.reply_fd, header.code, result, 0, nullptr);
            return ServeResult::kServed;
        }
        case kPageData: zServePageData(pipes, handler, length); return ServeResult::kServed;
        case kPageInformation: {
            zSkipPayload(pipes.command_fd, length);
            // Zeroed first, so a field the handler does not fill is sent as an empty value.
            PageInfo info{};
            const int result = handler.get_page_info(&info);
            if (result != 0) {
                send_response(pipes.reply_fd, header.code, result, 0, nullptr);
            } else {
                const std::string text = format_page_info(info);
                // The added 1 sends the terminating zero as part of the payload.
                send_response(pipes.reply_fd, header.code, 0, static_cast<int>(text.size() + 1),
                              text.c_str());
            }
            return ServeResult::kServed;
        }
        case kCalibrationData: {
            std::vector<uint8_t> text;
            int result = -1;
            // A request that is empty or begins with a zero byte is answered with -1 without
            // reaching the handler.
            if (length > 0 && zReadPayload(pipes.command_fd, length, text) && text[0] != 0) {
                result = handler.get_calib_data(
                    parse_calib_request(std::span(text.data(), static_cast<std::size_t>(length))));
            }
            send_response(pipes.reply_fd, header.code, result, 0, nullptr);
            return ServeResult::kServed;
        }
        case kRegistrationGaps: {
            zSkipPayload(pipes.command_fd, length);
            RegistrationGaps gaps{};
            const int result = handler.get_digreg_data(&gaps);
            // The gaps go out whatever the result is, so this reply is always 6 header bytes plus
            // 24, and the client has to take the payload after a failure too.
            send_response(pipes.reply_fd, header.code, result, static_cast<int>(sizeof(gaps)),
                          gaps.data());
            return ServeResult::kServed;
        }
        // A payload on this command would stay unread, which does not matter because the serving
        // loop stops here.
        case kEnd: return ServeResult::kEnd;
        default:
            ErrorPrint("DEBUG:Unknown Command \n");
            // The client never sends such a code; its payload is dropped to stay in step.
            zSkipPayload(pipes.command_fd, length);
            // No reply is sent for an unknown code, yet the caller carries on with the next
            // command.
            return ServeResult::kServed;
    }
}

}  // namespace zvpipe
