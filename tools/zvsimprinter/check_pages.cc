// The page-data rules of a job: the commands come in the order a job, its medium and its pages
// open and close, each with exactly its own attributes, and every page decodes to as many lines
// as it announced.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/zvsimprinter/check_job.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace zvsim {
namespace {

using zvstream::Command;

// One attribute a command may carry: its identifier, the forms it may take (0 for a value byte
// without form), whether it may be left out, and the values it may have (any when empty).
struct AttributeRule {
    uint8_t id;
    std::initializer_list<uint8_t> forms;
    bool optional;
    std::initializer_list<int64_t> values;
};

// Whether the command's attributes are those of the rules, in their order.
std::string attributes_fault(const Command &cmd, std::initializer_list<AttributeRule> rules) {
    // The index moves only when a rule matches, so rules and attributes are walked together in one
    // pass. A BeginMedia with just 0xC3, 0xC5 and 0xC6 skips the optional rules 0xF1, 0xC4 and
    // 0xC9 and ends with the index at 3, the number of its attributes.
    std::size_t at = 0;
    for (const AttributeRule &rule : rules) {
        if (at < cmd.attributes.size() && cmd.attributes[at].id == rule.id) {
            const zvstream::Attribute &a = cmd.attributes[at];
            if (std::find(rule.forms.begin(), rule.forms.end(), a.form) == rule.forms.end())
                return "attribute " + std::to_string(rule.id) + " in a form it never takes";
            // Only the first value of the attribute is held against the list; further values of
            // the same attribute are not looked at here.
            if (rule.values.size() != 0 && std::find(rule.values.begin(), rule.values.end(),
                                                     a.values.front()) == rule.values.end())
                return "attribute " + std::to_string(rule.id) + " has value " +
                       std::to_string(a.values.front());
            ++at;
        } else if (!rule.optional) {
            return "attribute " + std::to_string(rule.id) + " missing";
        }
    }
    // Attributes left over are extra, repeated or out of order ones that no later rule matched.
    // Such an attribute can also show up as a missing one: a second 0xC3 stops the walk at the
    // required 0xC5, which is then reported as missing.
    if (at != cmd.attributes.size())
        return "attribute " + std::to_string(cmd.attributes[at].id) + " does not belong here";
    return "";
}

// Judges one command by itself, with no knowledge of what came before it; order_fault judges its
// place. An empty string means no fault. The lookups that check_page_data makes later lean on the
// required attributes having been proved present here.
std::string command_fault(const Command &cmd) {
    switch (cmd.code) {
        case 0x01:
            return attributes_fault(cmd, {{0xC1, {0x85}, false, {}},
                                          {0xC2, {0}, false, {0}},
                                          {0xD8, {0x84}, false, {}},
                                          {0xDD, {0x80}, false, {200}},
                                          {0xF0, {0x84}, false, {2048}},
                                          {0xE9, {0x84}, true, {400}}});
        case 0x02: {
            std::string why = attributes_fault(cmd, {{0xC3, {0}, false, {}},
                                                     {0xF1, {0x85}, true, {}},
                                                     {0xC4, {0}, true, {}},
                                                     {0xC5, {0}, false, {0, 1}},
                                                     {0xC9, {0}, true, {0}},
                                                     {0xC6, {0}, false, {0}}});
            // The custom size (paper code 127) and only it carries its width and length.
            if (why.empty() && (cmd.Value(0xC3) == 127) != (cmd.Find(0xF1) != nullptr))
                why = "custom size and its dimensions disagree";
            return why;
        }
        case 0x51: return attributes_fault(cmd, {{0xF2, {0}, false, {}}});
        case 0x03:
            return attributes_fault(cmd, {{0xE7, {0x85}, false, {}},
                                          {0xDE, {0x80}, false, {0, 1, 2, 3}},
                                          {0xC8, {0}, false, {0, 1}},
                                          {0xCA, {0xA1, 0xA5}, false, {}},
                                          {0xCB, {0}, false, {0, 1}}});
        case 0x53: return attributes_fault(cmd, {{0xFE, {0}, false, {0}}});
        case 0x61:
            return attributes_fault(cmd,
                                    {{0xE6, {0x80}, false, {1, 2, 4}}, {0xE5, {0}, false, {}}});
        case 0x62: {
            std::string why = attributes_fault(cmd, {{0xE3, {0x85}, false, {}},
                                                     {0xE8, {0xA5}, false, {0}},
                                                     {0xE1, {0}, false, {0, 1, 3, 4, 5}},
                                                     {0xD7, {0x84, 0xA4, 0x88, 0xA8}, false, {}},
                                                     {0xE5, {0}, true, {0, 1, 2, 3}},
                                                     {0xE4, {0}, true, {0, 1}}});
            // Leaving here on a fault matters because the checks below look up 0xD7 without
            // testing for null, and only a passed rule list proves that it is there.
            if (!why.empty()) return why;
            // Each of the two is optional in the rule list, which cannot say that they depend on
            // each other, so the pair is compared here.
            if ((cmd.Find(0xE5) != nullptr) != (cmd.Find(0xE4) != nullptr))
                return "plane and end-of-page flag come only together";
            // Sizes below 65536 take the 16-bit forms, larger ones the 32-bit forms.
            const bool small = cmd.data.size() < 65536;
            const uint8_t form = cmd.Find(0xD7)->form;
            // Both the 0xD7 attribute and the data length must agree with the real size. Data of
            // 65535 bytes needs form 0x84 or 0xA4 and length form 0x9D; data of 65536 bytes needs
            // 0x88 or 0xA8 and a length form other than 0x9D.
            if (small != (form == 0x84 || form == 0xA4) || small != (cmd.dataLengthForm == 0x9D))
                return "band size in a form of the wrong width";
            return "";
        }
        case 0x11:
        case 0x12:
        case 0x13: return cmd.attributes.empty() ? "" : "an end command with attributes";
        default: return "unknown command";
    }
}

// Where the stream stands: what may come next.
enum class Expect { job, media, source, page_or_end, prepare, band_or_end, job_end, nothing };

// One step of a state machine: a command that fits moves the expectation on or leaves it where it
// is, and the answer is empty. A command that does not fit leaves the expectation unchanged and is
// named in the answer.
std::string order_fault(const Command &cmd, Expect &expect) {
    // Returns the empty string so that moving on and reporting no fault fit in one branch of the
    // conditional expressions below.
    const auto next = [&](Expect e) {
        expect = e;
        return std::string();
    };
    const std::string name = zvstream::CommandName(cmd.code);
    switch (expect) {
        case Expect::job: return cmd.code == 0x01 ? next(Expect::media) : name + " before BeginJob";
        case Expect::media:
            return cmd.code == 0x02 ? next(Expect::source) : name + " where BeginMedia belongs";
        case Expect::source:
            return cmd.code == 0x51 ? next(Expect::page_or_end)
                                    : name + " where SetPaperSource belongs";
        case Expect::page_or_end:
            if (cmd.code == 0x03) return next(Expect::prepare);
            // The expectation stays, so this command may come any number of times between pages,
            // before the first one and after the last.
            if (cmd.code == 0x53) return "";
            if (cmd.code == 0x12) return next(Expect::job_end);
            return name + " outside a page";
        case Expect::prepare:
            return cmd.code == 0x61 ? next(Expect::band_or_end)
                                    : name + " where PrepareHalftoneImage belongs";
        case Expect::band_or_end:
            // Bands repeat without moving the expectation, and a page may close with none as far
            // as the order goes; the line counts are compared later, after decoding.
            if (cmd.code == 0x62) return "";
            if (cmd.code == 0x13) return next(Expect::page_or_end);
            return name + " inside a page";
        case Expect::job_end:
            return cmd.code == 0x11 ? next(Expect::nothing) : name + " where EndJob belongs";
        case Expect::nothing: return name + " after EndJob";
    }
    return "";
}

std::optional<RuleBreak> page_fault(std::string rule, std::size_t offset) {
    return RuleBreak{"page data: " + std::move(rule), offset};
}

}  // namespace

// Works in three stages: parsing, then a walk that checks each command and its place, then
// decoding of the whole job. The decoders run only on a stream that passed the first two, and the
// first fault found ends the check.
std::optional<RuleBreak> check_page_data(std::span<const uint8_t> page_data) {
    const zvstream::ParseResult parsed = zvstream::Parse(page_data);
    if (!parsed.ok()) return page_fault(parsed.error, parsed.errorOffset);
    Expect expect = Expect::job;
    bool tall_lines = false;  // 400 lines per inch: the page's height counts the raster's lines
    // Points into parsed.commands, which does not change afterwards. It is set before
    // PrepareHalftoneImage reads it, since order_fault lets that command through only directly
    // after a BeginPage.
    const Command *page = nullptr;
    // Per page of each kind, the offset of its BeginPage and whether it is a registration page.
    std::vector<std::pair<std::size_t, bool>> pages;
    // Filled at BeginPage while pages is filled at PrepareHalftoneImage. The order rules make one
    // follow the other, so the same index means the same page in both once the walk is over.
    std::vector<std::vector<const Command *>> bands;
    for (const Command &cmd : parsed.commands) {
        // The attributes are checked before the order and before the lookups below, which read
        // required attributes such as 0xCA through Find without a null test.
        if (std::string why = command_fault(cmd); !why.empty())
            return page_fault(zvstream::CommandName(cmd.code) + (": " + why), cmd.offset);
        if (std::string why = order_fault(cmd, expect); !why.empty())
            return page_fault(why, cmd.offset);
        if (cmd.code == 0x01) tall_lines = cmd.Find(0xE9) != nullptr;
        if (cmd.code == 0x03) {
            page = &cmd;
            bands.emplace_back();
        }
        if (cmd.code == 0x61) {
            // A page with registration correction says so twice: its offsets and its parameters.
            const bool offsets = page->Find(0xCA)->form == 0xA5;
            const bool registration = !cmd.blocks.empty();
            if (offsets != registration)
                return page_fault("registration offsets and parameters disagree", cmd.offset);
            if (offsets == false && page->Value(0xCA, 0) != 0)
                return page_fault("offsets of a page without registration are not 0", page->offset);
            pages.emplace_back(page->offset, registration);
        }
        if (cmd.code == 0x62) bands.back().push_back(&cmd);
    }
    if (parsed.commands.empty()) return page_fault("no commands", 0);
    // Only an accepted EndJob leads to this expectation, so a stream cut off between two whole
    // commands is caught here and reported at its end.
    if (expect != Expect::nothing) return page_fault("ends before EndJob", page_data.size());

    const bool any_registration =
        std::any_of(pages.begin(), pages.end(), [](const auto &p) { return p.second; });
    if (any_registration) {
        const zvstream::RegistrationResult rebuilt =
            zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
        if (!rebuilt.ok()) return page_fault(rebuilt.error, 0);
        // One registration page sends the whole job down this path, so the decoder must rebuild as
        // many pages as the job announced. The width and line checks further down are for jobs
        // without registration and are not reached from here.
        if (rebuilt.pages.size() != pages.size())
            return page_fault("registration and plain pages in one job", 0);
        return std::nullopt;
    }
    zvstream::DecodeOptions options;
    options.pluvDecode = zvstream::PluvDecoder();
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed, options);
    if (!decoded.ok()) return page_fault(decoded.error, 0);
    for (std::size_t i = 0; i < decoded.pages.size() && i < pages.size(); ++i) {
        const zvstream::DecodedPage &p = decoded.pages[i];
        const std::size_t at = pages[i].first;
        // Bands carry the raster's width; the page's is that width rounded up to its boundary.
        for (const Command *band : bands[i]) {
            const int64_t width = band->Value(0xE3, 0, 0);
            if (width > p.width)
                return page_fault("band width " + std::to_string(width) +
                                      " is wider than the page width " + std::to_string(p.width),
                                  band->offset);
            // The first band sets the width for its page. Inside this loop the list has at least
            // one band, so front() is valid.
            if (width != bands[i].front()->Value(0xE3, 0, 0))
                return page_fault("band widths differ within a page", band->offset);
        }
        for (int plane = 0; plane < p.planes; ++plane) {
            const int lines = p.lines[static_cast<std::size_t>(plane)];
            // With a height of 1000, a plane of 990 lines passes only when the job carried 0xE9,
            // and 1001 lines fail either way. Without 0xE9 the count must be exactly 1000.
            if (tall_lines ? lines > p.height : lines != p.height)
                return page_fault("page " + std::to_string(i + 1) + " plane " +
                                      std::to_string(plane) + " has " + std::to_string(lines) +
                                      " lines of " + std::to_string(p.height),
                                  at);
        }
    }
    return std::nullopt;
}

}  // namespace zvsim
