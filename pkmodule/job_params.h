// Common and job parameters of a job, and the job level of the job stream: JobStart or
// JobStart2, the SetJob packets, and the footer with JobEnd.
#pragma once

#include <ctime>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkmodule/account.h"
#include "pkmodule/binder.h"
#include "pkmodule/buftool.h"
#include "pkmodule/job_stream.h"
#include "pkmodule/option_list.h"

// The job parameter record.
struct JobParams {
    char doc_name[32];
    uint32_t doc_name_mark;
    char user_name[32];
    uint32_t user_name_mark;
    uint8_t password_length;
    std::string password;  // the secured-print password, at most 7 characters
    uint8_t start_mode;
    uint8_t exec_mode;
    uint8_t box_kind;
    uint32_t box_word2;
    uint32_t box_word;
    uint16_t box_count;
    uint16_t box_number;
    uint8_t force_mono;
    uint32_t color;
    char job_note[32];
    uint32_t job_note_mark;
    char job_details[129];
    uint32_t job_details_mark;
};

// The job header chain and the binder header it owns.
struct ZvpkJobHeader {
    BuflistPtr chain;
    ZvpkBindHeaderPtr binder;
};

// The job footer chain and the binder footer it owns.
struct ZvpkJobFooter {
    BuflistPtr chain;
    ZvpkBindFooterPtr binder;
};

void destroy_zvpk_job_header(ZvpkJobHeader *header);
void destroy_zvpk_job_footer(ZvpkJobFooter *footer);
struct JobHeaderDeleter {
    void operator()(ZvpkJobHeader *header) const { destroy_zvpk_job_header(header); }
};
struct JobFooterDeleter {
    void operator()(ZvpkJobFooter *footer) const { destroy_zvpk_job_footer(footer); }
};
using ZvpkJobHeaderPtr = std::unique_ptr<ZvpkJobHeader, JobHeaderDeleter>;
using ZvpkJobFooterPtr = std::unique_ptr<ZvpkJobFooter, JobFooterDeleter>;

// Where the department lookup and the debug file look; the defaults are the production ones.
struct CommonParamsSource {
    std::optional<std::string> printer;  // the queue; none reads "PRINTER"
    std::string account_folder{kAccountFolder};
    std::string debug_folder{"/tmp"};
};

// What the JobStart2 identification attributes take from the host.
struct JobStartClock {
    std::optional<std::tm> utc;  // none when the time cannot be had
    std::string node_name;
};

// Fills the common parameters from the options, the account files and the debug option.
void set_com_params(const OptionList *options, CommonParams *com);
void set_com_params(const OptionList *options, CommonParams *com, const CommonParamsSource &source);
// Fills the job record from the options.
void set_job_params(const OptionList *options, const CommonParams &com, JobParams *job);

// The job header chain around the binder header; on failure none, and the binder header stays
// with the caller.
ZvpkJobHeaderPtr create_zvpk_job_header(const JobParams &job, uint16_t copies,
                                        ZvpkBindHeaderPtr &binder, const CommonParams &com);
ZvpkJobHeaderPtr create_zvpk_job_header(const JobParams &job, uint16_t copies,
                                        ZvpkBindHeaderPtr &binder, const CommonParams &com,
                                        const JobStartClock &clock);
// The SetJob packets of the job header; null when there is none or memory ran out.
buflist *create_set_jobs(const JobParams &job, uint16_t copies, const CommonParams &com);
// One SetJob packet around the attribute bytes written to `attribute`.
buflist *set_job_new(buftool *attribute, const CommonParams &com);
// The job footer chain; takes the binder footer on success.
ZvpkJobFooterPtr create_zvpk_job_footer(ZvpkBindFooterPtr &binder, uint32_t impressions,
                                        uint64_t total_bytes, uint32_t color,
                                        const CommonParams &com);

// The date and time words of the job's time attribute for a UTC time.
uint32_t job_date_word(const std::tm &utc);
uint32_t job_time_word(const std::tm &utc);
// The time and node name of this host now.
JobStartClock job_start_clock_now();
