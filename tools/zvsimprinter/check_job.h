// What a strict printer holds a job stream to beyond the framing of each packet: the header words
// every packet of a job shares, the flags of the data packets, the order of the job's levels, the
// reserved words of the start packets, the attribute numbers and value layouts, the execute-method
// bodies and the footer that counts the data. And what it holds the page data of a job to: every
// command in its place with its own attributes, every band decoding to lines that fit its page,
// and registration pages rebuilding their planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/zvjob-dump/job_stream_reader.h"

namespace zvsim {

// A rule a packet or the page data breaks: why, and the byte it is at.
struct RuleBreak {
    std::string rule;
    std::size_t offset = 0;
};

// Follows one job stream packet by packet (after its brackets were found in order).
class JobStreamRules {
public:
    // The rule this packet breaks where it stands in the stream, or nullopt. The offset is within
    // the packet.
    std::optional<RuleBreak> check(const zvjobdump::Packet &packet);
    // Whether the job is the job packet module's, whose levels, footer and page data follow
    // one order; the protocol client's builders leave order, binder and document attributes and
    // the data's language to their caller.
    bool module_job() const { return !builders_; }

private:
    std::optional<RuleBreak> check_order(const zvjobdump::Packet &packet);
    std::optional<RuleBreak> check_body(const zvjobdump::Packet &packet);

    // Where the stream stands within its job.
    enum class Level {
        none,
        job_header,
        binder_header,
        document_header,
        data,
        document_closed,
        binder_footer,
        job_footer,
    };
    Level level_ = Level::none;
    uint16_t request_ = 0;
    uint32_t department_ = 0;
    uint32_t pin_ = 0;
    uint32_t start_department_ = 0;
    uint32_t start_pin_ = 0;
    bool following_words_ = false;
    std::size_t sends_ = 0;
    bool more_pending_ = false;  // the last data packet said more follows
    bool last_sent_ = false;     // a data packet without more-follows was seen
    uint64_t data_bytes_ = 0;
    std::optional<uint32_t> binder_impressions_;
    std::optional<uint32_t> job_impressions_;
    bool size_seen_ = false;
    bool colour_seen_ = false;
    bool builders_ = false;      // the BinderStart word of the protocol client's builders
    bool early_method_ = false;  // an ExecuteMethod before the binder
};

// The rule a job's page data breaks, or nullopt; the offset is within the page data.
std::optional<RuleBreak> check_page_data(std::span<const uint8_t> page_data);

}  // namespace zvsim
