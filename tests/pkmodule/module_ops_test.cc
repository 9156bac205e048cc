// The module operations against the recording stand-in of the information service: data packets
// and their boundaries, the order of the whole job stream, page counts in the footers, a failed
// packet write, page information and the calibration, gap and clock requests.
#include "pkmodule/module_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tests/pkmodule/test_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<const char *, const char *>>;

// The number under which both the binder footer and the job footer carry their impression count.
constexpr uint16_t kImpressionAttr = 275;

// A module with a stand-in session whose packets and calls are logged to files of a fresh folder.
class ModuleTest : public ::testing::Test {
protected:
    // The log paths go into the environment before Reset opens the first session, so that session
    // already runs with them.
    void SetUp() override {
        packets_ = (dir_.path / "packets").string();
        calls_ = (dir_.path / "calls").string();
        setenv("ZVDOUBLE_PACKET_LOG", packets_.c_str(), 1);
        setenv("ZVDOUBLE_CALL_LOG", calls_.c_str(), 1);
        Reset();
    }
    // The session is closed while the log variables are still set. The variables belong to the
    // whole process, so any left behind would change the tests that run after this one.
    void TearDown() override {
        End();
        for (const char *name :
             {"ZVDOUBLE_PACKET_LOG", "ZVDOUBLE_CALL_LOG", "ZVDOUBLE_FAIL_WRITE_AT",
              "ZVDOUBLE_CALIB_RESULT", "ZVDOUBLE_DIGREG_RESULT", "ZVDOUBLE_SENDXML_RESULT"}) {
            unsetenv(name);
        }
    }

    // Ends the module and its session.
    void End() {
        // The session pointer is cleared before the module is destroyed, so that destruction does
        // not meet a session that has already been terminated. A second call finds no module and
        // does nothing.
        if (module_) {
            Info_Terminate(module_->session);
            module_->session = nullptr;
            module_.reset();
        }
    }

    // A fresh module and session, with empty logs, for the next case of a table.
    void Reset() {
        // Ending the old session comes before deleting the logs, so anything written while it
        // closes is deleted with them and the next case counts from zero.
        End();
        std::remove(packets_.c_str());
        std::remove(calls_.c_str());
        // Only the write failure is cleared between cases. The result variables for calibration,
        // gaps and the clock last until TearDown.
        unsetenv("ZVDOUBLE_FAIL_WRITE_AT");
        module_.reset(zvpkmodNew(2, 1));
        ASSERT_NE(module_, nullptr);
        module_->session =
            Info_Initialize_FilterCalled("/usr/lib/Zorvan/CUPS_QLMR", "q", "none", 1);
        ASSERT_NE(module_->session, nullptr);
    }

    // Feeds options as one job attribute text ("k=v;k=v").
    void Options(const Pairs &pairs) {
        // Two pairs become, for example, "ZVCopies=2;Collate=True;" with a closing semicolon. No
        // pairs give an empty text, which the module must accept as well.
        std::string text;
        for (const auto &[key, value] : pairs) {
            text += std::string(key) + "=" + value + ";";
        }
        ASSERT_EQ(zvpkmodSetJobAttr(module_.get(), text.c_str()), 0);
    }

    // Every packet the service was handed so far, read by the independent reader.
    std::vector<zvjobdump::Packet> Written() {
        // Reads the log from its beginning on each call, so the packets add up since the last
        // Reset and a test finds new ones by comparing counts. A log that is absent or empty must
        // come back as no packets and no error, because cases that send nothing pass through here.
        const std::string bytes = zvtest_read(packets_);
        const auto stream = zvjobdump::read_job_stream(
            std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        EXPECT_EQ(stream.error, "");
        return stream.packets;
    }

    std::vector<std::string> Operations() {
        std::vector<std::string> names;
        for (const auto &packet : Written()) {
            names.push_back(zvjobdump::operation_name(packet.operation));
        }
        return names;
    }

    std::string Calls() { return zvtest_read(calls_); }

    static std::string zvtest_read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are destroyed in reverse order, so the folder, being declared first, outlives the
    // module that is declared last.
    zvtest::TempDir dir_;
    std::string packets_;
    std::string calls_;
    ZvpkModulePtr module_;
};

// The step of 7 shares no factor with 256, so a value comes back only after 256 bytes, and lost,
// doubled or shifted bytes show up in a comparison. With seed 3 the bytes start 3, 10, 17.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return bytes;
}

// A data packet leaves only when 65534 bytes have gathered, whatever the sizes of the calls that
// brought them. Two pieces of 40000 bytes make one packet and leave 80000 - 65534 = 14466 bytes
// held.
TEST_F(ModuleTest, DataIsSentInFullPacketsAndTheRestIsHeld) {
    struct Case {
        std::vector<std::size_t> pieces;
        std::size_t packets;
        int32_t held;
    };
    const std::vector<Case> cases{
        {{65534}, 1, 0},
        {{65533}, 0, 65533},
        {{2 * 65534 + 5}, 2, 5},
        {{4096, 65534 - 4096}, 1, 0},
        {{40000, 40000}, 1, 80000 - 65534},
        {{0}, 0, 0},
    };
    for (const Case &c : cases) {
        Reset();
        Bytes sent;
        for (std::size_t piece : c.pieces) {
            // The seed is the number of bytes sent so far, so the second 40000-byte piece starts
            // at another value than the first and the two cannot be swapped unnoticed.
            const Bytes bytes = Pattern(piece, static_cast<int>(sent.size()));
            EXPECT_EQ(zvpkmodSendData(module_.get(), bytes.data(), bytes.size()), 0);
            sent.insert(sent.end(), bytes.begin(), bytes.end());
        }
        const auto packets = Written();
        ASSERT_EQ(packets.size(), c.packets) << c.pieces.front();
        Bytes joined;
        for (const auto &packet : packets) {
            EXPECT_EQ(zvjobdump::operation_name(packet.operation), "Send");
            // Data packets sent before the end of output carry flags 2. The last one, which the
            // end of output sends, carries 0.
            EXPECT_EQ(packet.flags, 2);
            EXPECT_EQ(packet.data.size(), 65534u);
            joined.insert(joined.end(), packet.data.begin(), packet.data.end());
        }
        EXPECT_EQ(module_->data.held(), static_cast<std::size_t>(c.held));
        // The total counts bytes that have left in packets and not those still held: after a
        // single piece of 65533 bytes it is 0 while 65533 bytes are held.
        EXPECT_EQ(module_->data.total(), 65534u * c.packets);
        // The held rest leaves with a flush.
        ASSERT_EQ(zvpkmodFlushSendData(module_.get()), 0);
        const auto flushed = Written();
        // A flush writes one more packet even when nothing is held. In the cases of 65534 and 0
        // bytes that packet has to be empty, or the joined bytes would differ from those sent.
        ASSERT_EQ(flushed.size(), c.packets + 1);
        EXPECT_EQ(flushed.back().flags, 2);
        joined.insert(joined.end(), flushed.back().data.begin(), flushed.back().data.end());
        EXPECT_EQ(joined, sent);
        EXPECT_EQ(module_->data.held(), 0u);
    }
}

TEST_F(ModuleTest, AWholeJobWritesHeadersDataAndFootersInOrder) {
    Options({{"ZVCopies", "2"},
             {"Collate", "True"},
             {"ZVModelMethod", "134217728"},
             {"ZVExecuteMethod", "1"},
             {"ZVTonerSaving", "True"}});
    ASSERT_EQ(zvpkmodStartOutput(module_.get()), 0);
    // The number of header packets is measured rather than fixed, and the indexes below are
    // offsets from it. A change to the headers then does not shift the checks of data and footers.
    const std::size_t header_packets = Written().size();
    const Bytes page = Pattern(70000, 3);
    // Of the 70000 bytes, 65534 leave at once and 4466 stay held until the flush. The 10 bytes
    // sent later stay held until the end of output, and counting a page writes no packet of its
    // own.
    ASSERT_EQ(zvpkmodSendData(module_.get(), page.data(), page.size()), 0);
    ASSERT_EQ(zvpkmodNextPage(module_.get()), 0);
    ASSERT_EQ(zvpkmodFlushSendData(module_.get()), 0);
    ASSERT_EQ(zvpkmodSendData(module_.get(), page.data(), 10), 0);
    ASSERT_EQ(zvpkmodNextPage(module_.get()), 0);
    ASSERT_EQ(zvpkmodEndOutput(module_.get()), 0);

    const auto packets = Written();
    std::vector<std::string> ops;
    for (const auto &packet : packets) {
        ops.push_back(zvjobdump::operation_name(packet.operation));
    }
    // Headers: job, binder, document level, then the execute-method packets.
    const auto first = [&](const std::string &name) {
        return std::find(ops.begin(), ops.end(), name) - ops.begin();
    };
    EXPECT_EQ(ops.front(), "JobStart");
    EXPECT_LT(first("JobStart"), first("BinderStart"));
    EXPECT_LT(first("BinderStart"), first("DocumentStart"));
    EXPECT_LT(first("DocumentStart"), first("ExecuteMethod"));
    EXPECT_EQ(ops[header_packets - 1], "ExecuteMethod");
    // Data: a full packet, the flushed rest of the first page, the last packet with 10 bytes.
    ASSERT_EQ(ops.size(), header_packets + 3 + 7);
    const std::vector<std::size_t> sizes{65534, 70000 - 65534, 10};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto &packet = packets[header_packets + i];
        EXPECT_EQ(ops[header_packets + i], "Send");
        // The flags tell the last data packet from the ones before it: 2, 2, then 0.
        EXPECT_EQ(packet.flags, i < 2 ? 2 : 0);
        EXPECT_EQ(packet.data.size(), sizes[i]);
    }
    // Footers: document end, binder impressions and end, job impressions ... end.
    const std::vector<std::string> tail(ops.begin() + static_cast<long>(header_packets) + 3,
                                        ops.end());
    EXPECT_EQ(tail.front(), "DocumentEnd");
    EXPECT_EQ(tail[1], "SetBinder");
    EXPECT_EQ(tail[2], "BinderEnd");
    EXPECT_EQ(tail.back(), "JobEnd");
    // Three pages (two page counts and the end) of two copies.
    const Bytes six{0, 0, 0, 6};
    // Offsets 0 to 2 are the data packets and 3 is DocumentEnd, so the binder's impressions sit at
    // 4, BinderEnd at 5 and the job's impressions at 6.
    const auto &binder_impressions = packets[header_packets + 4];
    ASSERT_EQ(binder_impressions.attributes.size(), 1u);
    EXPECT_EQ(binder_impressions.attributes[0].number, kImpressionAttr);
    EXPECT_EQ(binder_impressions.attributes[0].value, six);
    const auto &job_impressions = packets[header_packets + 6];
    ASSERT_EQ(job_impressions.attributes.size(), 1u);
    EXPECT_EQ(job_impressions.attributes[0].number, kImpressionAttr);
    EXPECT_EQ(job_impressions.attributes[0].value, six);
    EXPECT_EQ(module_->pages, 3u);
}

TEST_F(ModuleTest, ADebugCopyTheDiskRefusesIsLoggedOnceAndTheJobGoesOn) {
    ASSERT_EQ(zvpkmodStartOutput(module_.get()), 0);
    // On Linux this device opens normally but refuses each write with "no space left", which
    // stands for a full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // A descriptor of 0 means that there is no debug copy, so the one opened here must be greater
    // than 0 to count.
    ASSERT_GT(full, 0);
    // Set only after the start of output, so the header packets are written without a copy and the
    // first refusal comes with the data.
    module_->com.debug_fd = full;  // the module closes it when it gives the copy up
    const Bytes page = Pattern(70000, 5);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(zvpkmodSendData(module_.get(), page.data(), page.size()), 0);
    ASSERT_EQ(zvpkmodNextPage(module_.get()), 0);
    ASSERT_EQ(zvpkmodEndOutput(module_.get()), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The job writes many packets after the first refusal, yet exactly one message may appear. The
    // comparison covers all captured output, so a second message or any other text would fail it.
    EXPECT_EQ(err, "DEBUG: The debug copy of the job packets could not be written in full\n");
    // Going back to 0 is how the module gives the copy up, and it keeps later packets from trying
    // the closed descriptor.
    EXPECT_EQ(module_->com.debug_fd, 0);
    EXPECT_EQ(Operations().back(), "JobEnd");
}

TEST_F(ModuleTest, EndOfOutputWithNothingHeldStillSendsAnEmptyLastDataPacket) {
    // Nothing was started or sent here, so the packets in the log all come from this one call.
    ASSERT_EQ(zvpkmodEndOutput(module_.get()), 0);
    const auto packets = Written();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(zvjobdump::operation_name(packets[0].operation), "Send");
    // The empty packet is still needed because its flags of 0 mark the end of the data.
    EXPECT_EQ(packets[0].flags, 0);
    EXPECT_TRUE(packets[0].data.empty());
    EXPECT_EQ(zvjobdump::operation_name(packets[1].operation), "DocumentEnd");
    EXPECT_EQ(zvjobdump::operation_name(packets.back().operation), "JobEnd");
}

TEST_F(ModuleTest, AFailedPacketWriteFailsEveryLaterDataAndEndCommand) {
    struct Case {
        const char *name;
        // A 0 stands for a position that is not known beforehand and is worked out in the loop
        // from the number of header packets.
        int fail_at;  // write number that the service refuses
        bool start_fails;
    };
    const std::vector<Case> cases{{"first header packet", 1, true},
                                  {"first data packet", 0, false}};
    for (const Case &c : cases) {
        Reset();
        int fail_at = c.fail_at;
        if (fail_at == 0) {
            // One more than the header packets, counted in a run without failures.
            ASSERT_EQ(zvpkmodStartOutput(module_.get()), 0);
            // If the start of output writes N packets, write N + 1 is the first data packet.
            fail_at = static_cast<int>(Written().size()) + 1;
            std::remove(packets_.c_str());
            Reset();
        }
        // Must come after Reset, which clears this variable. Set any earlier, it would be gone
        // before the run that is meant to fail.
        setenv("ZVDOUBLE_FAIL_WRITE_AT", std::to_string(fail_at).c_str(), 1);
        EXPECT_EQ(zvpkmodStartOutput(module_.get()), c.start_fails ? -1 : 0) << c.name;
        const std::size_t before = Written().size();
        // Exactly one full packet, so this call has to write at once and meets the refusal. One
        // byte less would only be held.
        const Bytes page = Pattern(65534, 1);
        EXPECT_EQ(zvpkmodSendData(module_.get(), page.data(), page.size()), -1) << c.name;
        // Ten bytes would normally just be held and succeed. The -1 shows that the module
        // remembers the earlier failure and does not depend on a new write failing.
        EXPECT_EQ(zvpkmodSendData(module_.get(), page.data(), 10), -1) << c.name;
        EXPECT_EQ(zvpkmodFlushSendData(module_.get()), -1) << c.name;
        EXPECT_EQ(zvpkmodNextPage(module_.get()), -1) << c.name;
        EXPECT_EQ(zvpkmodEndOutput(module_.get()), -1) << c.name;
        // Nothing went to the service after the refused write.
        EXPECT_EQ(Written().size(), before) << c.name;
        // The refused write itself is not in the log, so a failure at write N leaves N - 1
        // packets: none at all when the first header packet is refused.
        EXPECT_EQ(static_cast<int>(before), fail_at - 1) << c.name;
    }
}

TEST_F(ModuleTest, PageInformationComesFromTheOptionsWithDefaults) {
    // The table keeps only a pointer into this string, so the string has to outlive it. Its 80
    // characters must come back cut to 63.
    static const std::string kLongName(80, 'x');
    struct Case {
        Pairs options;
        std::vector<std::string> fields;  // the nine fields in order
    };
    // The edge shift is limited to 0 at the bottom and to 30 at the top unless ZVMaxGutter raises
    // the limit: 45 becomes 30, but stays 45 with a limit of 50, and 12.5 keeps its fraction.
    // ZVModelMethod 3 sets the bits for media type and toner saving together. The media type still
    // stays empty when the slot is Tray1, though it is passed on for a manual slot.
    const std::vector<Case> cases{
        {{}, {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"PageSize", "Letter"},
          {"Orientation", "landscape"},
          {"Resolution", "1200"},
          {"ZVColorMode", "auto"},
          {"BindEdge", "Top"},
          {"Duplex", "DuplexNoTumble"}},
         {"Letter", "landscape", "1200", "color", "", "", "Top", "0", "True"}},
        {{{"ZVColorMode", "mono"}, {"Duplex", "none"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"Duplex", "FALSE"}}, {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"Duplex", "DuplexTumble"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "True"}},
        {{{"ZVBindEdgeShift", "30.5"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "30", "False"}},
        {{{"ZVBindEdgeShift", "12.5"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "12.5", "False"}},
        {{{"ZVBindEdgeShift", "45"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "30", "False"}},
        {{{"ZVBindEdgeShift", "20"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "20", "False"}},
        {{{"ZVBindEdgeShift", "45"}, {"ZVMaxGutter", "50"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "45", "False"}},
        {{{"ZVBindEdgeShift", "-3"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"ZVModelMethod", "3"},
          {"MediaType", "Thick"},
          {"InputSlot", "manual"},
          {"ZVTonerSaving", "On"}},
         {"A4", "portrait", "600", "gray", "Thick", "On", "Left", "0", "False"}},
        {{{"ZVModelMethod", "3"}, {"MediaType", "Thick"}, {"InputSlot", "Tray1"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"ZVModelMethod", "0"},
          {"MediaType", "Thick"},
          {"InputSlot", "Auto"},
          {"ZVTonerSaving", "On"}},
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {{{"PageSize", kLongName.c_str()}},
         {std::string(63, 'x'), "portrait", "600", "gray", "", "", "Left", "0", "False"}},
    };
    for (const Case &c : cases) {
        Reset();
        Options(c.options);
        PageInfo info;
        // Fills the structure with the letter U (0x55), so a field that the call leaves unwritten
        // fails the comparison instead of passing as an empty text.
        std::memset(&info, 0x55, sizeof(info));
        ASSERT_EQ(zvpkmodGetPageInfo(module_.get(), &info), 0);
        const std::vector<std::string> fields{
            info.page_name,  info.page_orient,     info.resolution,
            info.color_mode, info.media_type,      info.toner_save,
            info.bind_edge,  info.bind_edge_shift, info.duplex};
        EXPECT_EQ(fields, c.fields) << (c.options.empty() ? "no options" : c.options.front().first);
    }
    // Without a structure to fill, the request must return an error.
    EXPECT_EQ(zvpkmodGetPageInfo(module_.get(), nullptr), -1);
}

TEST_F(ModuleTest, CalibrationIsRefusedWithoutItsOptionsOrWithAnUnsafeFileName) {
    struct Case {
        Pairs options;
        const char *printer;
        // Each case ends in -1, so the result alone does not show how far the request got. Whether
        // the service was asked, and the message, tell the cases apart: both ZVOptCalibType 5 and
        // a calibration type are needed to reach the service, while the file and printer names
        // lead to the refusal only after that.
        bool asks_service;
        const char *message;
    };
    const std::vector<Case> cases{
        {{}, "q", false, ""},
        {{{"ZVOptCalibType", "4"}, {"ZVInfo_CalibrationType", "t"}},
         "q",
         false,
         "Calibration Type is not Type4Plus"},
        {{{"ZVOptCalibType", "5"}}, "q", false, ""},
        {{{"ZVOptCalibType", "5"}, {"ZVInfo_CalibrationType", "t"}}, "q", true, ""},
        {{{"ZVOptCalibType", "5"},
          {"ZVInfo_CalibrationType", "t"},
          {"ZV_PrinterInfo_Path", "../../etc/x"}},
         "q",
         true,
         ""},
        {{{"ZVOptCalibType", "5"}, {"ZVInfo_CalibrationType", "t"}, {"ZV_PrinterInfo_Path", ".."}},
         "q",
         true,
         ""},
        {{{"ZVOptCalibType", "5"},
          {"ZVInfo_CalibrationType", "t"},
          {"ZV_PrinterInfo_Path", "calib"}},
         nullptr,
         true,
         ""},
        {{{"ZVOptCalibType", "5"},
          {"ZVInfo_CalibrationType", "t"},
          {"ZV_PrinterInfo_Path", "calib"}},
         "..",
         true,
         ""},
    };
    for (const Case &c : cases) {
        Reset();
        // The printer name reaches the module through the environment, and a null in the table
        // stands for the variable being absent.
        if (c.printer != nullptr) {
            setenv("PRINTER", c.printer, 1);
        } else {
            unsetenv("PRINTER");
        }
        Options(c.options);
        // A list of one item, ended by the null. The casts are there because the fields are not
        // const, and the literals behind them must not be written to.
        OptionListItem item{const_cast<char *>("name"), const_cast<char *>("value"), nullptr};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(zvpkmodGetCalibData(module_.get(), &item), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        const std::string calls = Calls();
        // The logged call carries the calibration type followed by the items as name=value, so
        // this also shows that both were passed on.
        EXPECT_EQ(calls.find("Info_SimplexDuplex_GetCalib4Info t name=value") != std::string::npos,
                  c.asks_service);
        // Whatever the service handed out is given back.
        EXPECT_EQ(calls.find("Info_FreeCalib 3") != std::string::npos, c.asks_service);
    }
    // TearDown does not clear this variable, so the test has to do it.
    unsetenv("PRINTER");
}

TEST_F(ModuleTest, TheServicesErrorIsTheCalibrationResultAndNoFileIsWritten) {
    Options({{"ZVOptCalibType", "5"},
             {"ZVInfo_CalibrationType", "t"},
             {"ZV_PrinterInfo_Path", "calib"}});
    // Options and printer name are complete here, and the service's own 7 must come back unchanged
    // rather than as the general -1.
    setenv("ZVDOUBLE_CALIB_RESULT", "7", 1);
    setenv("PRINTER", "q", 1);
    zvpipe::CalibPair pair{"a", "b"};
    ModuleCommands commands(*module_);
    EXPECT_EQ(commands.get_calib_data({pair, {"c", "d"}}), 7);
    // The release has to follow the request directly in the log, which shows that the data is
    // given back on the error path too.
    EXPECT_NE(Calls().find("Info_SimplexDuplex_GetCalib4Info t a=b c=d\nInfo_FreeCalib 3\n"),
              std::string::npos);
    unsetenv("PRINTER");
}

TEST_F(ModuleTest, GapsAndTheClockGoThroughTheService) {
    ModuleCommands commands(*module_);
    zvpipe::RegistrationGaps gaps{};
    EXPECT_EQ(commands.get_digreg_data(&gaps), 0);
    // The twelve values all differ, so a gap stored in the wrong place is noticed.
    const zvpipe::RegistrationGaps expected{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(gaps, expected);
    setenv("ZVDOUBLE_DIGREG_RESULT", "-1", 1);
    EXPECT_EQ(commands.get_digreg_data(&gaps), -1);

    EXPECT_EQ(commands.set_time(), 0);
    setenv("ZVDOUBLE_SENDXML_RESULT", "12", 1);
    EXPECT_EQ(commands.set_time(), 12);
    EXPECT_NE(Calls().find("Info_SendXmlData 114178\n"), std::string::npos);
    // These two check the plain functions beneath the command object: a missing module and a
    // missing result buffer both give -1.
    EXPECT_EQ(zvpkmodSetTime(nullptr), -1);
    EXPECT_EQ(zvpkmodGetDigregData(module_.get(), nullptr), -1);
}

TEST_F(ModuleTest, AttributeCommandsAllFeedTheOneOptionList) {
    ModuleCommands commands(*module_);
    EXPECT_EQ(commands.set_attributes(zvpipe::kJobAttributes, "A=1;B=2"), 0);
    // The document's B=3 replaces the job's B=2, since the attribute levels share one list and the
    // later value wins.
    EXPECT_EQ(commands.set_attributes(zvpipe::kDocumentAttributes, "B=3"), 0);
    EXPECT_EQ(commands.set_attributes(zvpipe::kPageAttributes, "PageSize=A5"), 0);
    EXPECT_EQ(option_value(module_->options, "A"), "1");
    EXPECT_EQ(option_value(module_->options, "B"), "3");
    // The name was given as PageSize, so the lookup must ignore upper and lower case.
    EXPECT_EQ(option_value(module_->options, "pagesize"), "A5");
    // A null text is an error, unlike the empty text that the module accepts.
    EXPECT_EQ(zvpkmodSetJobAttr(module_.get(), nullptr), -1);
    EXPECT_EQ(zvpkmodSetPageAttr(module_.get(), nullptr), -1);
}

}  // namespace
