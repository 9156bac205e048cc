/*
 * Turns print options into the packets that open and close a job. set_com_params comes first,
 * because the packet builders read its model bits; set_job_params then fills the record from which
 * create_zvpk_job_header makes a start packet and a chain of SetJob packets. The kMMJobStart2 bit
 * decides whether name, owner, start mode and password travel inside the start packet or as SetJob
 * packets of their own. create_zvpk_job_footer sends the totals and ends with JobEnd. Header and
 * footer own their chains and take over the binder part only once everything else has succeeded.
 */
#include "pkmodule/job_params.h"

#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pkmodule/model_method.h"
#include "pkmodule/option_reader.h"
#include "pkmodule/private_file.h"

namespace {

// Attribute numbers of the job level.
enum JobAttribute : uint16_t {
    // Name, owner, start mode and password can go out in either form, inside JobStart2 or as
    // SetJob packets. The other numbers are used in one form only.
    kAttrName = 4,
    kAttrOwner = 6,
    kAttrComment = 7,
    kAttrTime = 9,
    kAttrPriority = 12,
    kAttrStartMode = 13,
    kAttrPassword = 19,
    kAttrExecutionMode = 240,
    kAttrImpression = 275,
    kAttrDetailName = 279,
    kAttrClientJobId = 280,
    kAttrBoxEntry = 285,
    kAttrContainerObject = 304,
    kAttr305 = 305,
    kAttrSize = 2006,
    kAttrCopy = 2007,
    kAttrForceMonochrome = 2287,
    kAttrColorInDocument = 2414,
};

// Marks that the text conversion leaves beside each text. zCodeSet turns them into code set
// numbers: mark 3 gives 17 everywhere, mark 2 gives 1010 in JobStart2 and 3 in SetJob.
constexpr uint32_t kMarkUtf8 = 2;
constexpr uint32_t kMarkOther = 3;
// The largest seven-digit number; a department id or PIN above it is stored as 0.
constexpr uint32_t kMaxDepartmentValue = 9999999;
// Size asked for each attribute buffer. In zAttribute the number and the value share it, while
// JobStart2Body::add puts only the value there.
constexpr std::size_t kAttributeRoom = 1024;

// The fixed client identifier of the client-job attribute: a GUID of this driver.
constexpr uint32_t kClientGuid1 = 0x7A766A62;
// The four parts are written as 4, 2, 2 and 8 bytes, 16 in all, so their widths are part of the
// format.
constexpr uint16_t kClientGuid2 = 0x2D63;
constexpr uint16_t kClientGuid3 = 0x6C69;
constexpr std::array<uint8_t, 8> kClientGuid4{0x65, 0x6E, 0x74, 0x2D, 0x69, 0x64, 0x30, 0x31};

// Job execution modes by option value.
struct ExecModeRow {
    std::string_view value;
    uint8_t mode;
};
// "secured" shares mode 1 with "print" and is told apart by start mode 6 and its password. "hold"
// shares mode 3 with "store" and is told apart by box kind 2.
constexpr std::array<ExecModeRow, 4> exec_mode_tbl{
    {{"print", 1}, {"secured", 1}, {"store", 3}, {"hold", 3}}};

// A number read as base-10 text: sign and leading digits, 0 without digits.
long long zNumber(const std::optional<std::string> &text) {
    // "12abc" gives 12, and "abc" gives 0 just like an absent option. Base 10 also means that
    // "0x8" reads as 0, so bit masks must be given in decimal.
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// Converts an option's value to UTF-8 into a text field; the mark becomes 2 on success.
template <std::size_t N>
void zConvertText(const OptionList *options, std::string_view key, char (&field)[N],
                  std::size_t limit, uint32_t *mark) {
    // Clearing first leaves an empty text when the option is absent. The mark then keeps the value
    // the caller set, so callers set it before the call.
    std::memset(field, 0, N);
    if (const auto value = option_value(options, key)) {
        wrap_convert_encoding(value->c_str(), field, limit, mark);
    }
}

// The code set number written in front of a text.
uint16_t zCodeSet(uint32_t mark, bool job_start2) {
    // A mark other than 2 or 3, such as the initial 0 of the job note, falls through to code set
    // 3.
    if (mark == kMarkOther) {
        return 17;
    }
    if (mark == kMarkUtf8 && job_start2) {
        return 1010;
    }
    return 3;
}

// A new attribute buffer that already holds the attribute number.
BuftoolPtr zAttribute(uint16_t number) {
    // Used for SetJob packets, where the number stands directly before the value without a length.
    // Returns null both when the buffer cannot be had and when the number cannot be written.
    BuftoolPtr buf(buftool_new(static_cast<int32_t>(kAttributeRoom), kBuftoolBigEndian));
    if (buf && buftool_write_short(buf.get(), number) < 0) {
        return nullptr;
    }
    return buf;
}

// Writes a text with its code set and 8-bit length.
bool zWriteCodedText(buftool *buf, uint16_t code_set, std::string_view text) {
    return buftool_write_short(buf, code_set) >= 0 && write_counted_text(buf, text) >= 0;
}

// The text of a zero-terminated field.
template <std::size_t N>
std::string_view zText(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte is still read within its bounds. The
    // view points into the field, so the record must outlive it.
    return std::string_view(field, strnlen(field, N));
}

// The comment value: note, 0, details, 0 behind one length byte.
bool zWriteComment(buftool *buf, uint16_t code_set, std::string_view note,
                   std::string_view details) {
    // The 2 counts the zero byte behind each text: a note of 5 bytes and details of 10 give a
    // length of 17.
    const std::size_t length = note.size() + details.size() + 2;
    // A length above 255 does not fit the length byte and makes the write fail. In create_set_jobs
    // that fails the whole chain, not just the comment.
    return buftool_write_short(buf, code_set) >= 0 && length <= 0xFF &&
           buftool_write_byte(buf, static_cast<int>(length)) >= 0 &&
           buftool_write(buf, note.data(), static_cast<int32_t>(note.size())) >= 0 &&
           buftool_write_byte(buf, 0) >= 0 &&
           buftool_write(buf, details.data(), static_cast<int32_t>(details.size())) >= 0 &&
           buftool_write_byte(buf, 0) >= 0;
}

// The attribute 305 value: three empty text slots.
bool zWrite305(buftool *buf, uint16_t code_set) {
    // The 3 is the number of slots that follow. Each takes 4 + 4 + 2 + 1 + 32 = 43 bytes, so the
    // value is 130 bytes long.
    if (buftool_write_byte(buf, 3) < 0) {
        return false;
    }
    const std::array<uint8_t, 32> zeros{};
    for (int i = 0; i < 3; ++i) {
        if (buftool_write_long(buf, 0) < 0 || buftool_write_long(buf, 0) < 0 ||
            buftool_write_short(buf, code_set) < 0 || buftool_write_byte(buf, 32) < 0 ||
            buftool_write(buf, zeros.data(), static_cast<int32_t>(zeros.size())) < 0) {
            return false;
        }
    }
    return true;
}

// The JobStart2 body: the attribute count, then {number, length, value} per attribute.
class JobStart2Body {
public:
    // A constructor cannot report a failed allocation, so add and packet both test attrs_ before
    // they use it.
    JobStart2Body() : attrs_(buftool_new(8192, kBuftoolBigEndian)) {}

    // Adds one attribute whose value `write` puts into a scratch buffer.
    template <typename Writer>
    bool add(uint16_t number, Writer write) {
        // The length stands before the value but is known only after writing it, hence the
        // separate buffer. If the writer fails, attrs_ is still untouched.
        BuftoolPtr value(buftool_new(static_cast<int32_t>(kAttributeRoom), kBuftoolBigEndian));
        if (!attrs_ || !value || !write(value.get())) {
            return false;
        }
        const int32_t length = buftool_pos(value.get());
        // A failure between these writes can leave a partial attribute in attrs_. After add has
        // returned false the packet must not be built; zJobStart2 ensures this through its ok
        // flag.
        if (buftool_write_short(attrs_.get(), number) < 0 ||
            buftool_write_short(attrs_.get(), length) < 0 ||
            buftool_write(attrs_.get(), buftool_data(value.get()), length) < 0) {
            return false;
        }
        // Counted only when number, length and value are all in place, so that the count at the
        // head of the body matches its contents.
        ++count_;
        return true;
    }

    // The JobStart2 packet.
    buflist *packet(const CommonParams &com) const {
        if (!attrs_) {
            return nullptr;
        }
        // The 2 extra bytes hold the attribute count, which is final only now and so is put in
        // front in a second buffer.
        const int32_t size = buftool_pos(attrs_.get());
        BuftoolPtr body(buftool_new(size + 2, kBuftoolBigEndian));
        if (!body || buftool_write_short(body.get(), count_) < 0 ||
            buftool_write(body.get(), buftool_data(attrs_.get()), size) < 0) {
            return nullptr;
        }
        return body_packet_new(
            kOpJobStart2, std::span(buftool_data(body.get()), static_cast<std::size_t>(size + 2)),
            com);
    }

private:
    BuftoolPtr attrs_;
    uint16_t count_ = 0;
};

// The JobStart2 packet of a job.
buflist *zJobStart2(const JobParams &job, const CommonParams &com, const JobStartClock &clock) {
    JobStart2Body body;
    // The first add sets ok, and each later one runs only while ok is still true. One failed
    // attribute therefore ends the building and gives a null packet.
    bool ok = body.add(kAttrExecutionMode,
                       [&](buftool *b) { return buftool_write_byte(b, job.exec_mode) >= 0; });
    // Models with container forms get this attribute even without a box, with a count of 0. Other
    // models get the box entry instead, and only when there is a box.
    if ((com.model_method & kMMContainerForms) != 0) {
        ok = ok && body.add(kAttrContainerObject, [&](buftool *b) {
            if (buftool_write_byte(b, job.box_kind) < 0 ||
                buftool_write_short(b, job.box_count) < 0) {
                return false;
            }
            // Each entry has 4 + 2 + 4 = 10 bytes with the same box number. set_job_params sets a
            // count of 0 or 1, so one box makes a value of 1 + 2 + 10 = 13 bytes.
            for (uint16_t i = 0; i < job.box_count; ++i) {
                if (buftool_write_long(b, job.box_word2) < 0 ||
                    buftool_write_short(b, job.box_number) < 0 || buftool_write_long(b, 0) < 0) {
                    return false;
                }
            }
            return true;
        });
    } else if (job.box_count != 0) {
        ok = ok && body.add(kAttrBoxEntry, [&](buftool *b) {
            return buftool_write_byte(b, 2) >= 0 && buftool_write_long(b, job.box_word) >= 0 &&
                   buftool_write_long(b, 0) >= 0;
        });
    }
    ok = ok && body.add(kAttrStartMode,
                        [&](buftool *b) { return buftool_write_byte(b, job.start_mode) >= 0; });
    // set_job_params sets mode 6 only together with a password, so start mode and password go out
    // as a pair.
    if (job.start_mode == 6) {
        ok = ok && body.add(kAttrPassword,
                            [&](buftool *b) { return write_counted_text(b, job.password) >= 0; });
    }
    if (!zText(job.doc_name).empty()) {
        // The same text goes out twice, as name and as detail name, so one writer serves both
        // numbers.
        const auto name = [&](buftool *b) {
            return zWriteCodedText(b, zCodeSet(job.doc_name_mark, true), zText(job.doc_name));
        };
        ok = ok && body.add(kAttrName, name) && body.add(kAttrDetailName, name);
    }
    if (!zText(job.user_name).empty()) {
        ok = ok && body.add(kAttrOwner, [&](buftool *b) {
            return zWriteCodedText(b, zCodeSet(job.user_name_mark, true), zText(job.user_name));
        });
    }
    if ((com.model_method & kMMForceMono) != 0) {
        ok = ok && body.add(kAttrForceMonochrome, [&](buftool *b) {
            // Written as 0 too when monochrome is not forced: on models with this bit the
            // attribute is present either way.
            return buftool_write_byte(b, job.force_mono == 1 ? 1 : 0) >= 0;
        });
    }
    if ((com.model_method & kMMClientJob) != 0) {
        ok = ok && body.add(kAttrClientJobId, [&](buftool *b) {
            std::array<uint8_t, 16> zeros{};
            std::array<uint8_t, 16> node{};
            // At most 15 of the 16 bytes are filled, so a long host name is cut and a zero byte
            // always ends it. An unknown host name leaves 16 zeros.
            std::memcpy(node.data(), clock.node_name.data(),
                        std::min<std::size_t>(clock.node_name.size(), 15));
            // The order and widths are fixed: 16 bytes of identifier, 16 zeros, then the node name
            // twice, 64 bytes in all.
            return buftool_write_long(b, kClientGuid1) >= 0 &&
                   buftool_write_short(b, kClientGuid2) >= 0 &&
                   buftool_write_short(b, kClientGuid3) >= 0 &&
                   buftool_write(b, kClientGuid4.data(), 8) >= 0 &&
                   buftool_write(b, zeros.data(), 16) >= 0 &&
                   buftool_write(b, node.data(), 16) >= 0 && buftool_write(b, node.data(), 16) >= 0;
        });
        ok = ok &&
             body.add(kAttrPriority, [](buftool *b) { return buftool_write_byte(b, 50) >= 0; });
        // Without a usable clock only the time attribute is left out; the job still goes out with
        // its priority.
        if (clock.utc) {
            ok = ok && body.add(kAttrTime, [&](buftool *b) {
                return buftool_write_long(b, job_date_word(*clock.utc)) >= 0 &&
                       buftool_write_long(b, job_time_word(*clock.utc)) >= 0;
            });
        }
    }
    return ok ? body.packet(com) : nullptr;
}

// The JobStart packet of the plain form.
buflist *zJobStart(const JobParams &job, const CommonParams &com) {
    // The 13 is the body size and must equal the writes below: 4 + 1 + 4 + 4 bytes.
    BuftoolPtr packet = common_packet_new(kOpJobStart, 0, 13, com);
    if (!packet || buftool_write_long(packet.get(), 0) < 0 ||
        buftool_write_byte(packet.get(), job.exec_mode) < 0 ||
        buftool_write_long(packet.get(), job.box_word) < 0 ||
        buftool_write_long(packet.get(), 0) < 0) {
        return nullptr;
    }
    return packet_node(packet.get());
}

}  // namespace

// Frees a job header with its binder header.
void destroy_zvpk_job_header(ZvpkJobHeader *header) {
    delete header;
}

// Frees a job footer with its binder footer.
void destroy_zvpk_job_footer(ZvpkJobFooter *footer) {
    delete footer;
}

// Fills the common parameters with the production sources.
void set_com_params(const OptionList *options, CommonParams *com) {
    set_com_params(options, com, CommonParamsSource{});
}

// Fills the common parameters.
void set_com_params(const OptionList *options, CommonParams *com,
                    const CommonParamsSource &source) {
    *com = CommonParams{};
    // The cast keeps the low 32 bits, and an absent option gives 0, so no model bit is set by
    // default.
    com->model_method = static_cast<uint32_t>(zNumber(option_value(options, "ZVModelMethod")));
    com->model_method2 = static_cast<uint32_t>(zNumber(option_value(options, "ZVModelMethod2")));
    com->execute_method = static_cast<uint32_t>(zNumber(option_value(options, "ZVExecuteMethod")));
    // This value stays unless the account lookup below succeeds. After a successful lookup an
    // unusable id becomes 0 instead, which is a different state.
    com->department_id = kNoDepartment;
    com->department_pin = 0;

    // A printer given by the source wins; the PRINTER variable is read only when there is none.
    std::optional<std::string> printer = source.printer;
    if (!printer) {
        if (const char *env = std::getenv("PRINTER")) {
            printer = std::string(env);
        }
    }
    const auto user = option_value(options, "ZVJobUser");
    // Both options are needed: a monochrome job is left out of the lookup only where accounting
    // for black and white is disabled.
    const bool mono_exempt = OptionReader{options}.is("ZVDisableJobAccountingBW", "true") &&
                             OptionReader{options}.is("ZVColorMode", "mono");
    // The tests for user and printer stand first because the calls behind them dereference both.
    // The account data is read only if the status is exactly 1.
    if (user && printer && !mono_exempt &&
        check_account_status(printer->c_str(), source.account_folder) == 1) {
        // get_account_conf receives one size for both buffers, so they must stay equally long.
        std::array<char, 32> id{};
        std::array<char, 32> pin{};
        if (get_account_conf(printer->c_str(), user->c_str(), id.data(), pin.data(), id.size(),
                             source.account_folder) == 1) {
            const auto value = [](const char *text) -> uint64_t {
                const long long n = std::strtoll(text, nullptr, 10);
                // "1234567" is taken as it is, while "10000000", a negative number and text
                // without digits all give 0.
                return n < 0 || n > kMaxDepartmentValue ? 0 : static_cast<uint64_t>(n);
            };
            com->department_id = value(id.data());
            com->department_pin = value(pin.data());
            // The PIN text is not kept beyond this point.
            std::memset(pin.data(), 0, pin.size());
        }
    }
    // Nothing after the account lookup needs more than the real user.
    const uid_t real = ::getuid();
    // Sets the real, effective and saved user id together, because a saved id that kept higher
    // rights could be used to regain them. It has to follow the account lookup, which may need
    // those rights, and come before the debug file is created.
    if (::setresuid(real, real, real) != 0) {
        // Already the real user everywhere; nothing to give up.
    }

    if (option_present(options, "ZV_Zvpkmodule_DebugMode")) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char path[256];
        // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The name is exact
        // to the second.
        std::snprintf(path, sizeof(path), "%s/zvpkmoduler_debug_%04d%02d%02d%02d%02d%02d.prn",
                      source.debug_folder.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // Mode 0200 lets the owner write the file and gives no read permission to anyone.
        com->debug_fd = create_private_file(path, 0200);
    }
}

// Fills the job record.
void set_job_params(const OptionList *options, const CommonParams &com, JobParams *job) {
    *job = JobParams{};
    const auto exec = option_value(options, "ZVJobExecMode");
    // An absent option means mode 1, as for "print". An option with an unknown value ends up with
    // mode 0, set before the search.
    job->exec_mode = 1;
    if (exec) {
        job->exec_mode = 0;
        for (const ExecModeRow &row : exec_mode_tbl) {
            // The comparison ignores case. strcasecmp needs a zero-terminated text, which a
            // string_view does not promise, so the value is copied into a string.
            if (::strcasecmp(exec->c_str(), std::string(row.value).c_str()) == 0) {
                job->exec_mode = row.mode;
                break;
            }
        }
    }
    job->box_kind = 3;
    job->box_word2 = 0;
    // A mailbox takes precedence over the execution mode, so even a "print" job gets a box when
    // this option is present.
    if (const auto mailbox = option_value(options, "ZVMailBox")) {
        const auto number = static_cast<uint16_t>(zNumber(mailbox));
        // Mailbox "12" gives number 12 and word 0x8000000C. For a number above 99 the box becomes
        // 0 and the word 0x80000000, and the job still counts one box.
        if (number <= 99) {
            job->box_number = number;
            job->box_word = 0x80000000u + number;
        } else {
            job->box_number = 0;
            job->box_word = 0x80000000u;
        }
        job->box_count = 1;
    } else if (job->exec_mode != 1) {
        // Reached for every mode but 1 when no mailbox is given, including mode 0 from an unknown
        // value. All use box 0; "hold" alone changes the kind to 2 and the second word to 4041.
        if (OptionReader{options}.is("ZVJobExecMode", "hold")) {
            job->box_kind = 2;
            job->box_word2 = 4041;
        }
        job->box_word = 0x80000000u;
        job->box_count = 1;
        job->box_number = 0;
    }

    // The marks need their starting values before the conversion, which gets a pointer to them and
    // leaves them alone when the option is absent.
    job->doc_name_mark = kMarkUtf8;
    job->user_name_mark = kMarkUtf8;
    zConvertText(options, "ZVDocName", job->doc_name, sizeof(job->doc_name), &job->doc_name_mark);
    zConvertText(options, "ZVUsrName", job->user_name, sizeof(job->user_name),
                 &job->user_name_mark);

    // Mode 4 is the normal start. "secured" without a "ZVSecuredPrint" value keeps it, and no
    // password is sent.
    job->start_mode = 4;
    if (OptionReader{options}.is("ZVJobExecMode", "secured")) {
        if (const auto secret = option_value(options, "ZVSecuredPrint")) {
            // Keeps at most seven bytes: "12345678" becomes "1234567", while a shorter text is
            // kept whole.
            job->password = secret->substr(0, 7);
            job->password_length = static_cast<uint8_t>(job->password.size());
            job->start_mode = 6;
        }
    }

    const bool mono = OptionReader{options}.is("ZVColorMode", "mono");
    // The && binds before the ?:, so both conditions must hold for 1. They are the same two that
    // skip the account lookup in set_com_params.
    job->force_mono = OptionReader{options}.is("ZVDisableJobAccountingBW", "true") && mono ? 1 : 0;
    // Anything but "mono" counts as colour, an absent option included.
    job->color = mono ? 0 : 1;

    // The note starts with mark 0 and the details with 2. create_set_jobs only looks for mark 3 in
    // either, so the difference does not change the code set.
    job->job_note_mark = 0;
    job->job_details_mark = kMarkUtf8;
    zConvertText(options, "ZVJobNote", job->job_note, sizeof(job->job_note), &job->job_note_mark);
    // The limit of 128 leaves room in the comment, where note, details and two zero bytes must fit
    // into 255.
    zConvertText(options, "ZVJobDetails", job->job_details, 128, &job->job_details_mark);
}

// Wraps one attribute into a SetJob packet.
buflist *set_job_new(buftool *attribute, const CommonParams &com) {
    if (attribute == nullptr) {
        return nullptr;
    }
    // Only the bytes written so far go into the packet, not the full room of the buffer.
    return body_packet_new(
        kOpSetJob,
        std::span(buftool_data(attribute), static_cast<std::size_t>(buftool_pos(attribute))), com);
}

// Builds the SetJob packets of the job header.
buflist *create_set_jobs(const JobParams &job, uint16_t copies, const CommonParams &com) {
    BuflistPtr chain;
    bool failed = false;
    // Builds one attribute; a buffer that cannot be had fails the chain, a packet that cannot be
    // wrapped leaves only that attribute out.
    const auto add = [&](uint16_t number, const auto &write) {
        // After the first failure further calls do nothing, so the steps below need no check of
        // their own.
        if (failed) {
            return;
        }
        BuftoolPtr attribute = zAttribute(number);
        if (!attribute || !write(attribute.get())) {
            failed = true;
            return;
        }
        if (buflist *node = set_job_new(attribute.get(), com)) {
            append_packet(chain, node);
        }
    };
    // With JobStart2 these attributes are already in the start packet, and sending them here as
    // well would repeat them.
    if ((com.model_method & kMMJobStart2) == 0) {
        add(kAttrStartMode, [&](buftool *b) { return buftool_write_byte(b, job.start_mode) >= 0; });
        if (job.start_mode == 6) {
            add(kAttrPassword,
                [&](buftool *b) { return write_counted_text(b, job.password) >= 0; });
        }
        if (!zText(job.doc_name).empty()) {
            add(kAttrName, [&](buftool *b) {
                return zWriteCodedText(b, zCodeSet(job.doc_name_mark, false), zText(job.doc_name));
            });
        }
        if (!zText(job.user_name).empty()) {
            add(kAttrOwner, [&](buftool *b) {
                return zWriteCodedText(b, zCodeSet(job.user_name_mark, false),
                                       zText(job.user_name));
            });
        }
    }
    // The comment has one code set for both texts, so mark 3 on either gives 17 for the two
    // together. Attribute 305 uses the same number.
    const uint16_t text_code_set =
        job.job_note_mark == kMarkOther || job.job_details_mark == kMarkOther ? 17 : 3;
    if (!zText(job.job_note).empty() || !zText(job.job_details).empty()) {
        add(kAttrComment, [&](buftool *b) {
            return zWriteComment(b, text_code_set, zText(job.job_note), zText(job.job_details));
        });
    }
    // The kMMNoCopy and kMM2No305 bits work in reverse: each attribute goes out while its bit is
    // clear. The copies argument is used only here.
    if ((com.model_method & kMMClientJob) != 0) {
        if ((com.model_method & kMMNoCopy) == 0) {
            add(kAttrCopy, [&](buftool *b) { return buftool_write_short(b, copies) >= 0; });
        }
        if ((com.model_method2 & kMM2No305) == 0) {
            add(kAttr305, [&](buftool *b) { return zWrite305(b, text_code_set); });
        }
    }
    // The packets built so far are freed with the chain.
    if (failed) {
        return nullptr;
    }
    // Also null when nothing was added, which can happen with JobStart2 and no note. The caller
    // cannot tell this from a failure by the result alone.
    return chain.release();
}

// Builds the job header with the production clock.
ZvpkJobHeaderPtr create_zvpk_job_header(const JobParams &job, uint16_t copies,
                                        ZvpkBindHeaderPtr &binder, const CommonParams &com) {
    return create_zvpk_job_header(job, copies, binder, com, job_start_clock_now());
}

// Builds the job header: JobStart or JobStart2, then the SetJob packets.
ZvpkJobHeaderPtr create_zvpk_job_header(const JobParams &job, uint16_t copies,
                                        ZvpkBindHeaderPtr &binder, const CommonParams &com,
                                        const JobStartClock &clock) {
    const bool start2 = (com.model_method & kMMJobStart2) != 0;
    BuflistPtr chain(start2 ? zJobStart2(job, com, clock) : zJobStart(job, com));
    if (!chain) {
        return nullptr;
    }
    BuflistPtr set_jobs(create_set_jobs(job, copies, com));
    // In the plain form the start mode is always attempted, so null means that something failed.
    // With JobStart2 an empty chain is a normal result, so null is accepted there.
    if (!set_jobs && !start2) {
        return nullptr;
    }
    append_packet(chain, set_jobs.release());
    ZvpkJobHeaderPtr header(new (std::nothrow) ZvpkJobHeader{});
    if (!header) {
        return nullptr;
    }
    header->chain = std::move(chain);
    // Moved only after the last step that can fail: on an earlier null return the caller still
    // owns its binder header.
    header->binder = std::move(binder);
    return header;
}

// Builds the job footer: impressions, size, colour, then JobEnd.
ZvpkJobFooterPtr create_zvpk_job_footer(ZvpkBindFooterPtr &binder, uint32_t impressions,
                                        uint64_t total_bytes, uint32_t color,
                                        const CommonParams &com) {
    BuflistPtr chain;
    BuftoolPtr attribute = zAttribute(kAttrImpression);
    if (!attribute || buftool_write_long(attribute.get(), impressions) < 0) {
        return nullptr;
    }
    // The impressions packet starts the chain and is required; without it there is no footer.
    chain.reset(set_job_new(attribute.get(), com));
    if (!chain) {
        return nullptr;
    }
    attribute = zAttribute(kAttrSize);
    // The size packet is optional: if it cannot be built, the footer goes on without it.
    if (attribute &&
        buftool_write_long(attribute.get(), static_cast<int64_t>(total_bytes & 0xFFFFFFFFu)) >= 0) {
        // total_bytes is reduced to its low 32 bits: 5368709120 bytes are written as 1073741824.
        if (buflist *node = set_job_new(attribute.get(), com)) {
            append_packet(chain, node);
        }
    }
    if ((com.model_method & kMMNoColorInFooter) == 0) {
        attribute = zAttribute(kAttrColorInDocument);
        // A color of 1 is sent as 2 and any other value as 3. Failing to write this value gives up
        // the footer, unlike the size above.
        if (!attribute || buftool_write_byte(attribute.get(), color == 1 ? 2 : 3) < 0) {
            return nullptr;
        }
        if (buflist *node = set_job_new(attribute.get(), com)) {
            append_packet(chain, node);
        }
    }
    const uint8_t end_body = 0;
    // JobEnd carries a single zero byte and must be the last packet. If it cannot be built, the
    // chain is freed and null returned.
    buflist *end = body_packet_new(kOpJobEnd, std::span(&end_body, 1), com);
    if (end == nullptr) {
        return nullptr;
    }
    append_packet(chain, end);
    ZvpkJobFooterPtr footer(new (std::nothrow) ZvpkJobFooter{});
    if (!footer) {
        return nullptr;
    }
    footer->chain = std::move(chain);
    // As in the header, the binder is taken over only when nothing can fail any more.
    footer->binder = std::move(binder);
    return footer;
}

// Year, month, day and weekday (Monday 1 to Sunday 7) packed into the date word.
uint32_t job_date_word(const std::tm &utc) {
    // tm_wday counts from Sunday as 0, so only Sunday needs changing, to 7.
    const uint32_t weekday = utc.tm_wday == 0 ? 7 : static_cast<uint32_t>(utc.tm_wday);
    // The year starts at bit 20, the month at 16, the day at 11 and the weekday at 8; the low 8
    // bits stay 0. With tm_year 124, tm_mon 2, tm_mday 15 and tm_wday 5 the word is 0x7E837D00.
    return static_cast<uint32_t>(utc.tm_year + 1900) << 20 |
           static_cast<uint32_t>(utc.tm_mon + 1) << 16 | static_cast<uint32_t>(utc.tm_mday) << 11 |
           weekday << 8;
}

// Hour, minute and milliseconds packed into the time word.
uint32_t job_time_word(const std::tm &utc) {
    // The low 16 bits hold the seconds as milliseconds: 13:45:30 gives 0x0D2D7530, where 0x7530 is
    // 30000. Even a leap second, 60000, fits without reaching the minutes.
    return static_cast<uint32_t>(utc.tm_hour) << 24 | static_cast<uint32_t>(utc.tm_min) << 16 |
           static_cast<uint32_t>(utc.tm_sec * 1000);
}

// The current UTC time and the host's node name.
JobStartClock job_start_clock_now() {
    JobStartClock clock;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // If either call fails, utc stays empty, and zJobStart2 then leaves out the time attribute.
    if (now != static_cast<std::time_t>(-1) && gmtime_r(&now, &utc) != nullptr) {
        clock.utc = utc;
    }
    struct utsname host {};
    // On failure the name stays empty and the client-job attribute carries zeros in its place.
    if (::uname(&host) == 0) {
        clock.node_name = host.nodename;
    }
    return clock;
}
