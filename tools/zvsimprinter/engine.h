// The simulated printer's engine: answers control and resource requests from its state, takes
// job streams on the print-data channel, and checks every packet as a strict printer does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/pages.h"
#include "tools/zvsimprinter/state.h"

namespace zvsim {

inline constexpr int kPrintChannel = 0;
inline constexpr int kControlChannel = 1;
inline constexpr int kResourceChannel = 2;

// A packet the printer would not take: it sent no reply and closed the connection.
struct Refusal {
    int channel = 0;
    std::string reason;
    std::size_t offset = 0;  // within the refused packet
};

// One job received on the print-data channel, from its start packet to its end packet.
struct Job {
    Bytes bytes;          // the whole job stream
    std::string listing;  // the zvjob-dump listing of its packets
    Bytes page_data;      // the data of its Send packets, joined
    std::vector<PageImage> pages;
    std::string page_error;  // why the page data did not decode whole
};

class Record;

class Engine {
public:
    explicit Engine(State state);
    ~Engine();
    Engine(Engine &&) noexcept;

    // Also writes the record into a folder.
    void set_record(std::unique_ptr<Record> record);
    // With recording off the engine keeps no lines, listings or pages (for benchmarks).
    void set_recording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

    State &state() { return state_; }
    // Follows the state file at `path`: from now on a change to it is read before the next
    // request is answered, so a test can take a tray out or run the toner low between queries.
    void watch_state_file(std::string path);
    // Reads the watched state file again when it changed since it was last read. The jobs, the
    // operations recorded and the request counts stay; a file that does not parse leaves the
    // state as it was, with a line in the record.
    void refresh_state();
    // Answers one well-formed request; the replies in order, none when a fault drops it.
    std::vector<Bytes> answer(const zvjobdump::ControlPacket &request, int channel);
    // The next queued event as a whole packet, or nullopt; one larger than `capacity` stays
    // queued and sets `too_big`.
    std::optional<Bytes> next_event(std::size_t capacity, bool &too_big);

    // Counts a new request and says whether a transport failure is due for it (its code, or 0).
    int begin_request();
    std::size_t requests_seen() const { return requests_; }
    // Counts a new HTTP exchange; its number from 1.
    std::size_t begin_http() { return ++http_exchanges_; }
    // The first fault rule of that kind, or null.
    const Fault *fault(FaultKind kind) const;
    // The rule of that kind for the nth event its wire counts (request, packet, exchange), or null.
    const Fault *due(FaultKind kind, std::size_t nth) const;
    // Takes one read for the time-out rule: true when this read must answer 4206.
    bool take_timeout_read();
    // Takes one write for the would-block rule: true when this write must answer 4107.
    bool take_blocked_write();

    void refuse(Refusal refusal);
    // Takes a whole job: its pages are decoded and recorded.
    void finish_job(Job job);
    // Adds a line to the record of packets in and out.
    void note(std::string line);

    // The size of every write the host made on the print-data channel, in order (kept while
    // recording).
    void note_print_write(std::size_t size) {
        if (recording_) print_writes_.push_back(size);
    }
    const std::vector<std::size_t> &print_writes() const { return print_writes_; }

    const std::vector<Refusal> &refusals() const { return refusals_; }
    const std::vector<Job> &jobs() const { return jobs_; }
    const std::vector<std::string> &lines() const { return lines_; }

private:
    std::vector<Bytes> answer_body(const zvjobdump::ControlPacket &request, int channel,
                                   uint16_t &status);
    // Method 144 of the PDL environment: notes the variable asked for and answers its value.
    std::vector<Bytes> pdl_env_answer(const Bytes &params, uint16_t &status);

    State state_;
    // The watched state file and what it looked like when last read (modification time in
    // nanoseconds, size, inode).
    std::string state_path_;
    std::array<int64_t, 3> state_stamp_{};
    std::size_t requests_ = 0;
    std::size_t http_exchanges_ = 0;
    std::size_t reads_ = 0;
    std::size_t writes_ = 0;
    std::deque<Bytes> events_;
    std::vector<Refusal> refusals_;
    std::vector<Job> jobs_;
    std::vector<std::string> lines_;
    std::vector<std::size_t> print_writes_;
    std::unique_ptr<Record> record_;
    bool recording_ = true;
};

// One open channel of one connection: frames the host's bytes into packets, checks each strictly
// and queues the answers. A refused packet closes the channel.
class Channel {
public:
    Channel(Engine &engine, int channel) : engine_(engine), channel_(channel) {}

    // Takes bytes the host wrote; a transport code when a fault makes the write fail, else 0.
    int write(std::span<const uint8_t> bytes);
    // Moves up to out.size() reply bytes into `out` and returns how many.
    std::size_t read(std::span<uint8_t> out);
    std::size_t pending() const { return out_.size(); }
    bool closed() const { return closed_; }
    // Several hosts' requests share this channel, each numbering its own from 1 (the link's
    // channels, which the USB port's socket relay opens to other processes): a number is then
    // only held against the request just before it, for resends.
    void share_numbering() { shared_numbering_ = true; }

private:
    void control_packet(std::span<const uint8_t> packet);
    void job_packet(std::span<const uint8_t> packet);
    void refuse(std::string reason, std::size_t offset);
    std::string bracket_fault(uint16_t operation);

    Engine &engine_;
    int channel_;
    Bytes in_;
    std::deque<uint8_t> out_;
    bool closed_ = false;
    // Request numbers rise per connection; a resend repeats the last number and its answer.
    std::optional<uint16_t> last_number_;
    bool shared_numbering_ = false;
    Bytes last_request_;
    std::vector<Bytes> last_replies_;
    // Job-stream brackets open at this point of the stream.
    bool job_ = false, binder_ = false, document_ = false;
    Job job_so_far_;
    std::size_t job_packets_ = 0;
};

}  // namespace zvsim
