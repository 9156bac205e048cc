// The job stream's flag words as a queue gives them: "ZVModelMethod" and "ZVModelMethod2" are
// decimal option texts, and each bit turns on its own change to the packets and no other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pkmodule/job_params.h"
#include "pkmodule/page_info.h"
#include "tests/pkmodule/test_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

// The packets of a chain, read back by the independent reader.
std::vector<zvjobdump::Packet> ReadPackets(const buflist *chain) {
    // The expectation is a non-fatal one because gtest's fatal assertions work only in functions
    // that return void. A malformed chain therefore fails the test, and the caller still gets the
    // packets the reader holds.
    const auto stream = zvjobdump::read_job_stream(zvtest::Stream(chain));
    EXPECT_EQ(stream.error, "");
    return stream.packets;
}

// Looks through the attributes of each packet, so it does not matter which packet carries the
// number. An empty packet list gives false.
bool HasAttribute(const std::vector<zvjobdump::Packet> &packets, uint16_t number) {
    for (const auto &p : packets)
        for (const auto &a : p.attributes)
            if (a.number == number) return true;
    return false;
}

// What the job's packets show of each bit.
struct Changes {
    bool mediaTypeInPageInfo;    // ModelMethod 0x1
    bool tonerSavingInPageInfo;  // ModelMethod 0x2
    bool jobStart2;              // ModelMethod 0x4: operation 107 instead of 17
    bool requestNumberOne;       // ModelMethod 0x1000: request number 1 in every header
    bool copiesAttribute;        // ModelMethod 0x8000000, unless 0x10000000: SetJob 2007
    bool codeSetAttribute;       // ModelMethod 0x8000000, unless ModelMethod2 0x2: SetJob 305
    bool colourInFooter;         // unless ModelMethod 0x40000000: SetJob 2414
    // The defaulted comparison covers each field, so a row of the table also fails when a bit
    // changes something it should leave alone.
    bool operator==(const Changes &) const = default;
};

// gtest finds this by argument-dependent lookup and uses it in failure messages. It prints one
// digit per field in declaration order, so the result without any model words reads 0000001.
void PrintTo(const Changes &c, std::ostream *out) {
    *out << c.mediaTypeInPageInfo << c.tonerSavingInPageInfo << c.jobStart2 << c.requestNumberOne
         << c.copiesAttribute << c.codeSetAttribute << c.colourInFooter;
}

// Runs the parameter and packet builders on one pair of option texts and reports what came out.
// The early returns give an all-false result, which equals the expected 1073741824 row, but the
// failed expectation before each of them has already marked the test as failed.
Changes ChangesOf(const char *modelMethod, const char *modelMethod2) {
    // Media type and toner saving are given in each case, so whether they reach the page
    // information depends on the model bits alone.
    auto options = zvtest::MakeOptions({{"InputSlot", "Auto"},
                                        {"MediaType", "Thick"},
                                        {"ZVTonerSaving", "ON"},
                                        {"ZVDocName", "d"}});
    // Adding an option takes the address of the list head and may change it, so ownership leaves
    // the smart pointer here and is handed back with the head as it stands after the additions.
    OptionList *list = options.release();
    if (modelMethod != nullptr) option_list_add(&list, "ZVModelMethod", modelMethod, 1);
    if (modelMethod2 != nullptr) option_list_add(&list, "ZVModelMethod2", modelMethod2, 1);
    options.reset(list);

    CommonParams com{};
    CommonParamsSource source;
    source.printer = "q";
    source.account_folder = "/nonexistent";
    // The common parameters must be filled first, because the job parameters, the header, the
    // SetJob packets and the footer below are all built from them.
    set_com_params(options.get(), &com, source);
    zvpipe::PageInfo page{};
    zvpipe::page_info_from_options(options.get(), page);
    JobParams job;
    set_job_params(options.get(), com, &job);
    ZvpkBindHeaderPtr binder(new ZvpkBindHeader{});
    const auto header = create_zvpk_job_header(job, 1, binder, com, JobStartClock{{}, "host"});
    EXPECT_TRUE(header);
    if (!header) return {};
    BuflistPtr setJobs(create_set_jobs(job, 1, com));
    ZvpkBindFooterPtr binderFooter(new ZvpkBindFooter{});
    const auto footer = create_zvpk_job_footer(binderFooter, 1, 0, 0, com);
    EXPECT_TRUE(footer);
    if (!footer) return {};

    const auto start = ReadPackets(header->chain.get());
    const auto sets = ReadPackets(setJobs.get());
    EXPECT_FALSE(start.empty());
    if (start.empty()) return {};
    // The operation and the request number are read from the first header packet only, which is
    // why an empty header chain has to return before this point.
    return Changes{std::strcmp(page.media_type, "Thick") == 0,
                   std::strcmp(page.toner_save, "ON") == 0,
                   start[0].operation == 107,
                   start[0].request == 1,
                   HasAttribute(sets, 2007),
                   HasAttribute(sets, 305),
                   HasAttribute(ReadPackets(footer->chain.get()), 2414)};
}

TEST(ModelMethodWords, EachBitOfTheOptionsTurnsOnItsOwnChange) {
    struct Case {
        const char *modelMethod;  // decimal option texts; null when the option is absent
        const char *modelMethod2;
        Changes changes;
    };
    // The values are sums of bits: 402653184 is 0x8000000 + 0x10000000, so attribute 2007 goes
    // away while 305 stays, and 4103 is 0x1000 + 4 + 2 + 1, which turns on four changes together.
    // Texts that are not numbers must act like absent options.
    const Case cases[] = {
        {nullptr, nullptr, {false, false, false, false, false, false, true}},
        {"0", "0", {false, false, false, false, false, false, true}},
        {"1", nullptr, {true, false, false, false, false, false, true}},
        {"2", nullptr, {false, true, false, false, false, false, true}},
        {"4", nullptr, {false, false, true, false, false, false, true}},
        {"4096", nullptr, {false, false, false, true, false, false, true}},
        {"134217728", nullptr, {false, false, false, false, true, true, true}},
        {"402653184", nullptr, {false, false, false, false, false, true, true}},
        {"134217728", "2", {false, false, false, false, true, false, true}},
        {"1073741824", nullptr, {false, false, false, false, false, false, false}},
        {"4103", nullptr, {true, true, true, true, false, false, true}},
        {"x", "y", {false, false, false, false, false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.modelMethod ? c.modelMethod : "(absent)") + " / " +
                     (c.modelMethod2 ? c.modelMethod2 : "(absent)"));
        EXPECT_EQ(ChangesOf(c.modelMethod, c.modelMethod2), c.changes);
    }
}

}  // namespace
