// Frames of the three pipes between the page data generator (client) and the packet module
// program: commands and data go from the client to the program, replies come back.
//
// A command frame is a 16-bit code and a 16-bit payload length, little-endian, then the payload.
// A reply frame is the code answered, a signed 16-bit result and a signed 16-bit payload length,
// little-endian, then the payload. Page data is announced by command 7 with its byte count as
// decimal text and its terminating zero, and follows on the data pipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvpipe {

// Command codes.
enum Command : uint16_t {
    kStartOutput = 1,
    kEndOutput = 2,
    kJobAttributes = 3,
    kDocumentAttributes = 4,
    kPageAttributes = 6,
    kPageData = 7,
    kFlushData = 8,
    kNextPage = 16,
    kPageInformation = 17,
    kCalibrationData = 20,
    kRegistrationGaps = 21,
    kSetDeviceClock = 22,
    kEnd = 240,
};

inline constexpr std::size_t kCommandHeaderSize = 4;
inline constexpr std::size_t kReplyHeaderSize = 6;
// The program reads the length field as signed, so a payload holds at most this many bytes.
inline constexpr std::size_t kMaxPayload = 32767;
// Bytes the program hands its data operation at a time while it drains a data piece.
inline constexpr std::size_t kDataChunk = 65534;

// The registration gaps answered to command 21: twelve 16-bit values in host order
// (black, yellow, magenta, cyan; left, centre, right each).
using RegistrationGaps = std::array<int16_t, 12>;
inline constexpr std::size_t kRegistrationGapsSize = sizeof(RegistrationGaps);
static_assert(kRegistrationGapsSize == 24);

// The page information answered to command 17: nine texts of at most 63 characters.
struct PageInfo {
    char page_name[64];
    char page_orient[64];
    char resolution[64];
    char color_mode[64];
    char media_type[64];
    char toner_save[64];
    char bind_edge[64];
    char bind_edge_shift[64];
    char duplex[64];
};

// One name/value pair of a calibration request (command 20).
using CalibPair = std::pair<std::string, std::string>;

struct CommandHeader {
    uint16_t code;
    int16_t length;  // negative when the field was above 32767
};

// --- Plain pipe I/O ---------------------------------------------------------------------------

// Reads exactly `count` bytes; 0 when all arrived, -1 on an error or end of file first.
int read_pipe(int fd, void *buffer, std::size_t count);
// Writes all `count` bytes, looping over short writes; 0, or -1 on a write error.
int write_pipe(int fd, const void *bytes, std::size_t count);

// --- Client side ------------------------------------------------------------------------------

// The command frame's bytes; empty when the payload is too long for the length field.
std::vector<uint8_t> encode_command(uint16_t code, std::span<const uint8_t> payload);
// Writes one command frame; 0, or -1 when it could not be built or written.
int write_command(int fd, uint16_t code, std::span<const uint8_t> payload);
// The payload of command 7 for a piece of `count` bytes: the decimal count and its zero.
std::vector<uint8_t> data_count_payload(std::size_t count);
// Reads one reply. The result is the reply's sign-extended result, or -1 when the reply cannot
// be read or answers another command. A positive payload length is read into `payload` when
// given (otherwise read and dropped); `length` receives the length field when given.
int read_reply(int fd, uint16_t expected_code, int16_t *length, std::vector<uint8_t> *payload);

// --- Program side -----------------------------------------------------------------------------

// Reads a 4-byte command header; 0, or -1 on a read error or end of file.
int read_command_header(int fd, CommandHeader *header);
// Writes a reply frame whole; 0 (also after a logged write error), -1 when it cannot be built.
int send_response(int fd, uint16_t code, int result, int length, const void *payload);
// The count of a command 7 payload: 0 and the count for decimal text (an empty payload is a
// count of 0); -1 for text that is no number or does not fit.
int parse_data_count(std::span<const uint8_t> payload, long *count);
// The pairs of a calibration request text (tokens separated by ";"; a name without a value
// ends the list). The text ends at its first zero or at the end of the payload.
std::vector<CalibPair> parse_calib_request(std::span<const uint8_t> payload);

// Copies a value into a page-information field, cut to 63 characters.
void set_page_info_field(char (&field)[64], std::string_view value);
// The page-information text: nine "name=value;" items in the fixed order, without the zero.
std::string format_page_info(const PageInfo &info);
// Fills known fields from a page-information text; unknown names are skipped, an item without
// "=" ends the text. Values are cut to 63 characters.
void parse_page_info(std::string_view text, PageInfo *info);

// The operations the program performs for the commands; results are 0 or negative.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual int start_output() = 0;
    virtual int end_output() = 0;
    // Commands 3, 4 and 6: the attribute text, always zero-terminated.
    virtual int set_attributes(uint16_t code, const char *text) = 0;
    // Command 7: called once per chunk of at most kDataChunk bytes, and once with no bytes
    // for a piece of count 0.
    virtual int send_data(std::span<const uint8_t> bytes) = 0;
    // Command 7 may instead read its bytes straight into the handler's own buffer, saving a
    // copy: room for the next bytes (empty to take them through send_data), then how many of
    // them arrived there.
    virtual std::span<uint8_t> data_space() { return {}; }
    virtual int data_received(std::size_t /*count*/) { return -1; }
    virtual int flush_send_data() = 0;
    virtual int next_page() = 0;
    virtual int get_page_info(PageInfo *info) = 0;
    virtual int get_calib_data(const std::vector<CalibPair> &pairs) = 0;
    virtual int get_digreg_data(RegistrationGaps *gaps) = 0;
    virtual int set_time() = 0;
};

// The three descriptors of the program's side and the one piece of protocol state.
struct ServerPipes {
    int command_fd;
    int reply_fd;
    int data_fd;
    int last_data_result;  // result of the last command 7, reported by the next one
};

// What serve_command did.
enum class ServeResult { kServed, kEnd, kHeaderError };

// Serves one command from the command pipe: reads its header, performs it through the handler
// and replies as the protocol says. kEnd after command 240 (no reply); kHeaderError when no
// header could be read (the client closed the pipe or died).
ServeResult serve_command(ServerPipes &pipes, CommandHandler &handler);

}  // namespace zvpipe
