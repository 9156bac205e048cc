// The page path's model-method word "ZVVKR2ModelMethod" as a queue gives it: the decimal option
// text becomes the job's flag word, and each bit turns on its own step and no other.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/option_translation.h"
#include "pagedata/printer_context.h"
#include "pkmodule/page_info.h"
#include "tests/frontend/option_chain.h"
#include "tests/pkmodule/test_support.h"

namespace {

using zv::test::OptionChain;

// The first model of the table that compresses with PackBits, the plainest form of the page path.
int PackBitsModel() {
    const auto table = modelTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].compressKind == kCompressPackBits && table[i].deviceFlag == 0)
            return static_cast<int>(i);
    return -1;
}

// What a job started with these options ends up with.
struct StartedJob {
    int result = 0;
    std::string text;  // the job attribute text
    PrinterContext context;
};

StartedJob Start(OptionChain &options) {
    StartedJob job;
    job.context.modelIndex = PackBitsModel();
    std::vector<char> buffer(kJobAttributeTextSize, '\0');
    job.result =
        make_cups_option(options.head(), buffer.data(), kJobAttributeTextSize, &job.context);
    job.text = buffer.data();
    return job;
}

// The paper code a Ledger page gets under the job's flag word, its page information filled from
// the options as the generator's fallback fills it.
int LedgerCode(const PrinterContext &context) {
    auto options = zvtest::MakeOptions({{"PageSize", "Ledger"}});
    PageInfoRecord page{};
    zvpipe::page_info_from_options(options.get(), page);
    FormInfo form{};
    return getFormParam(&context, &page, &form) == 1 ? form.paperSize : -1;
}

// The steps each bit selects, seen on a job that asks for all of them: host copies, a retouch
// table entry, the draft mode in the attribute text and the Ledger code.
struct Steps {
    bool hostCopies;
    bool retouch;
    bool draftModePassed;
    bool ledgerCode29;
    bool operator==(const Steps &) const = default;
};

Steps StepsOf(const char *word) {
    OptionChain options{{"ZVCopies", "3"},
                        {"ZVTblRetouchType", "2"},
                        {"ZVSpecialPrintMode", "Mode3"},
                        {"ZVDraftMode", "True"}};
    if (word != nullptr) options.add("ZVVKR2ModelMethod", word);
    const StartedJob job = Start(options);
    EXPECT_EQ(job.result, 1) << (word ? word : "(absent)");
    const std::string ps = job.text.substr(0, job.text.find("updf:"));
    return Steps{job.context.hostCopies == 1 && job.context.copyCount == 3,
                 job.context.retouchKind == 22, ps.find("ZVDraftMode=True;") != std::string::npos,
                 LedgerCode(job.context) == 29};
}

TEST(ModelMethodWord, EachBitOfTheOptionTurnsOnItsOwnStep) {
    struct Case {
        const char *word;  // the option text, decimal
        uint32_t bits;     // the flag word the job must hold
        Steps steps;
    };
    const Case cases[] = {
        {nullptr, 0, {false, false, false, false}},
        {"0", 0, {false, false, false, false}},
        {"1", 0x1, {false, true, false, false}},        // retouch kind from the table
        {"128", 0x80, {false, false, false, true}},     // Ledger sent as code 29
        {"256", 0x100, {false, false, true, false}},    // "ZVDraftMode" passed on
        {"8192", 0x2000, {true, false, false, false}},  // copies made on the host
        {"8577", 0x2181, {true, true, true, true}},     // bits combine
        {"4294967295", 0xFFFFFFFF, {true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(absent)");
        OptionChain options;
        if (c.word != nullptr) options.add("ZVVKR2ModelMethod", c.word);
        EXPECT_EQ(Start(options).context.modelMethod2, c.bits);
        EXPECT_EQ(StepsOf(c.word), c.steps);
    }
}

}  // namespace
