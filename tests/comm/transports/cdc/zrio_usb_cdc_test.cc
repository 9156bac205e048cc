// The serial library against a pseudo-terminal that stands for the printer's CDC-ACM terminal:
// the device search, the raw set-up, reads and writes through the threads, and the channel rules.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/io.h"
#include "comm/transports/zrio_usb_cdc.h"
#include "tests/comm/transports/cdc/cdc_scenario.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::CdcPrinter;
using zv::test::CdcTree;
using zv::test::InCdcChild;

constexpr int kSecond = 100;  // time-outs are in 10 ms units

// Reads from the printer's side until `count` bytes came or a second passed.
std::string PrinterReads(int master, std::size_t count) {
    std::string got;
    while (got.size() < count) {
        // The one-second deadline starts anew for each piece, so a slow but steady sender can keep
        // this going longer than a second in all.
        if (zv::base::WaitForEvent(master, POLLIN,
                                   zv::base::Deadline::After(std::chrono::seconds(1))) !=
            zv::base::WaitStatus::kReady)
            break;
        char buffer[4096];
        // Never takes more than is still wanted, so any further bytes stay in the terminal for the
        // next call.
        const ssize_t n =
            zv::base::ReadOnce(master, buffer, std::min(sizeof buffer, count - got.size()));
        // End of data or an error ends the loop, and the caller gets whatever arrived before it.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// Waits until the library has buffered what the printer sent.
void Settle() {
    ::usleep(100000);
}

TEST(CdcLibrary, OpenFindsTheTerminalAndSetsItRaw) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &) {
        // The address is passed percent-encoded; the open below must find serial A1234 in the
        // decoded form and return that form.
        void *c = zriolibCreate("lumo%3A%2F%2FA1234%2Fmodel");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(bUseClassDriver, 1);
        uint8_t info[32];
        // Filled with 0xff so that the zero check below proves the library wrote all 32 bytes.
        std::memset(info, 0xff, sizeof info);
        char *address = nullptr;
        ASSERT_EQ(zriolibOpen(c, 1, info, &address, kSecond), 0);
        uint16_t type = 0;
        // Copied out rather than cast, because a byte array need not be aligned for a 16-bit read.
        std::memcpy(&type, info, 2);
        EXPECT_EQ(type, 15);
        EXPECT_EQ(std::vector<uint8_t>(info + 2, info + 32), std::vector<uint8_t>(30, 0));
        ASSERT_NE(address, nullptr);
        EXPECT_STREQ(address, "lumo://A1234/model");
        std::free(address);

        // A separate program reads the settings while the library still holds the terminal open;
        // it runs from this child and so sees the same /dev.
        const auto stty = zv::test::runProgram({"/usr/bin/stty", "-a", "-F", "/dev/ttyACM0"});
        ASSERT_EQ(stty.exitCode, 0) << stty.err;
        // The spaces matter: the leading one in " crtscts" rules out "-crtscts", and the trailing
        // one in "-echo " keeps "-echoe" or "-echok" from matching.
        for (const char *word :
             {"speed 9600 baud", " cs8", " cread", " hupcl", " crtscts", "min = 1;", "time = 0;",
              "-icanon", "-echo ", "-isig", "-opost", "-icrnl", "-ixon", "-parenb"}) {
            EXPECT_NE(stty.out.find(word), std::string::npos) << word << " in " << stty.out;
        }
        EXPECT_EQ(zriolibClose(c, 1), 0);
        // The settings found at open are back.
        const auto after = zv::test::runProgram({"/usr/bin/stty", "-a", "-F", "/dev/ttyACM0"});
        EXPECT_NE(after.out.find("icanon"), std::string::npos);
        // The check above would also be met by "-icanon", so the negated form has to be ruled out
        // separately.
        EXPECT_EQ(after.out.find("-icanon"), std::string::npos) << after.out;
        zriolibDestroy(c);
    }));
}

TEST(CdcLibrary, DeviceSearchNeedsTheVendorIdAndTheWholeSerial) {
    struct Case {
        CdcTree tree;
        const char *address;
        int result;
    };
    // An empty tree entry stands for the defaults, the maker's vendor id and serial A1234. The
    // failing cases change one of the two and must give -1.
    const Case cases[] = {
        {{}, "A1234", 0},
        {{}, "x/A1234/PDLType", 0},
        {{"0001", "A1234"}, "A1234", -1},
        {{zv::cdc::VendorIdText(), "12"}, "A1234", -1},  // a serial that is only a substring
        {{zv::cdc::VendorIdText(), ""}, "A1234", -1},    // no serial
    };
    for (const Case &c : cases) {
        // Each case needs its own child, because the device tree is built once per process.
        EXPECT_TRUE(InCdcChild(c.tree, [&](CdcPrinter &) {
            void *context = zriolibCreate(c.address);
            EXPECT_EQ(zriolibOpen(context, 1, nullptr, nullptr, kSecond), c.result)
                << c.tree.serial << " " << c.address;
            // Called after a failed open as well, so its result is not checked.
            zriolibClose(context, 1);
            zriolibDestroy(context);
        }));
    }
}

TEST(CdcLibrary, ReadsTakeWhatIsBufferedAndKeepTheRest) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &p) {
        void *c = zriolibCreate("A1234");
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, kSecond), 0);
        const std::string sent(30, 'x');
        // No newline is sent: the terminal is raw, so bytes reach the library without waiting for
        // a complete line.
        ASSERT_EQ(::write(p.master, sent.data(), sent.size()), 30);
        Settle();
        char buffer[100];
        int32_t length = 100;
        // Asking for 100 with 30 buffered succeeds and sets the length to 30; a read need not fill
        // the buffer.
        EXPECT_EQ(zriolibRead(c, 1, buffer, &length, kSecond), 0);
        EXPECT_EQ(length, 30);

        const std::string numbered = "0123456789abcdefghijklmnopqrst";
        ASSERT_EQ(::write(p.master, numbered.data(), numbered.size()), 30);
        Settle();
        // Taking 10 of the 30 bytes must leave the other 20, from "a" to "t", for the next read.
        length = 10;
        EXPECT_EQ(zriolibRead(c, 1, buffer, &length, kSecond), 0);
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        length = 100;
        EXPECT_EQ(zriolibRead(c, 1, buffer, &length, kSecond), 0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "abcdefghijklmnopqrst");

        // A write goes out whole to the printer.
        const std::string request = "request-bytes";
        length = static_cast<int32_t>(request.size());
        EXPECT_EQ(zriolibWrite(c, 1, request.data(), &length, kSecond), 0);
        EXPECT_EQ(length, static_cast<int32_t>(request.size()));
        EXPECT_EQ(PrinterReads(p.master, request.size()), request);
        EXPECT_EQ(zriolibClose(c, 1), 0);
        zriolibDestroy(c);
    }));
}

// A write larger than the terminal holds at once reaches the printer whole and in order while the
// printer reads slowly: the terminal takes it in short writes and refuses it while full, and the
// caller is told every byte went.
TEST(CdcLibrary, LargeWriteReachesThePrinterWhole) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &p) {
        void *c = zriolibCreate("A1234");
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, kSecond), 0);
        std::string sent(256 * 1024, '\0');
        // The product alone repeats every 256 bytes, which would hide a block moved by that
        // distance. The added i / 509 shifts the pattern: byte 0 is 0, while byte 512 is 1.
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 13 + i / 509);
        std::string got;
        std::thread printer([&] {
            while (got.size() < sent.size()) {
                const std::string piece =
                    PrinterReads(p.master, std::min<std::size_t>(700, sent.size() - got.size()));
                // Gives up once nothing has come for a second, so a lost byte makes the test fail
                // instead of leaving join waiting forever.
                if (piece.empty()) return;
                got += piece;
                ::usleep(200);
            }
        });
        int32_t length = static_cast<int32_t>(sent.size());
        // Twenty seconds rather than one, because the printer takes at most 700 bytes at a time
        // and pauses between pieces.
        EXPECT_EQ(zriolibWrite(c, 1, sent.data(), &length, 20 * kSecond), 0);
        // The thread appends to got, so it must have ended before the comparisons read it.
        printer.join();
        EXPECT_EQ(length, static_cast<int32_t>(sent.size()));
        EXPECT_EQ(got.size(), sent.size());
        // Compared as a bool so that a mismatch does not print two strings of 256 KiB.
        EXPECT_TRUE(got == sent) << "the printer got the bytes altered or out of order";
        EXPECT_EQ(zriolibClose(c, 1), 0);
        zriolibDestroy(c);
    }));
}

TEST(CdcLibrary, ChannelRulesAndArguments) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &) {
        void *c = zriolibCreate("A1234");
        char byte = 'x';
        char buffer[4];
        int32_t length = 1;
        // Channel 3 is outside the accepted range and a null context is refused the same way, both
        // with -1.
        EXPECT_EQ(zriolibOpen(c, 3, nullptr, nullptr, kSecond), -1);
        EXPECT_EQ(zriolibOpen(nullptr, 1, nullptr, nullptr, kSecond), -1);
        ASSERT_EQ(zriolibOpen(c, 0, nullptr, nullptr, kSecond), 0);
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, kSecond), 0);
        EXPECT_EQ(zriolibWrite(c, 1, &byte, &length, kSecond), 4107) << "1 is not alone";
        // Channel 2 was never opened, yet the answer is 4107 rather than -1: the number is valid
        // but cannot be used while 0 is open.
        EXPECT_EQ(zriolibWrite(c, 2, &byte, &length, kSecond), 4107) << "0 is open";
        EXPECT_EQ(zriolibWrite(c, 3, &byte, &length, kSecond), -1);
        EXPECT_EQ(zriolibWrite(c, 0, nullptr, &length, kSecond), -1);
        EXPECT_EQ(zriolibWrite(c, 0, &byte, nullptr, kSecond), -1);
        // Reading is refused on channel 0, although it is open and accepts writes further down.
        EXPECT_EQ(zriolibRead(c, 0, buffer, &length, kSecond), -1);
        EXPECT_EQ(zriolibRead(c, 1, nullptr, &length, kSecond), -1);
        void *event = nullptr;
        length = 4096;
        // With nothing waiting and a zero time-out, an event read still succeeds and reports the
        // empty result by setting the length from 4096 to 0.
        EXPECT_EQ(zriolibEventRead(c, 1, &event, &length, 0), 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(zriolibEventRead(c, 1, &event, nullptr, 0), -1);
        length = 1;
        EXPECT_EQ(zriolibWrite(c, 0, &byte, &length, kSecond), 0);
        EXPECT_EQ(zriolibClose(c, 0), 0);
        // The length is reset before each write that should succeed, because the call uses it for
        // its result as well.
        length = 1;
        EXPECT_EQ(zriolibWrite(c, 1, &byte, &length, kSecond), 0) << "1 alone now";
        EXPECT_EQ(zriolibClose(c, 1), 0);
        zriolibDestroy(c);
    }));
}

TEST(CdcLibrary, PrinterHangingUpEndsReadsWithAnError) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &p) {
        void *c = zriolibCreate("A1234");
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, kSecond), 0);
        ASSERT_EQ(::write(p.master, "ab", 2), 2);
        // Gives the library time to buffer the two bytes before the hang-up; without the pause
        // they could be lost with the terminal.
        Settle();
        ::close(p.master);
        Settle();
        char buffer[8];
        int32_t length = 8;
        // What came before the hang-up is still delivered, then the failure.
        EXPECT_EQ(zriolibRead(c, 1, buffer, &length, kSecond), 0);
        EXPECT_EQ(length, 2);
        length = 8;
        const int result = zriolibRead(c, 1, buffer, &length, kSecond);
        // The failure must be a code above 4096 but not 4206, the time-out code, so a caller can
        // tell a vanished printer from a silent one.
        EXPECT_GT(result, 4096);
        EXPECT_NE(result, 4206);
        EXPECT_EQ(length, 0);
        zriolibClose(c, 1);
        zriolibDestroy(c);
    }));
}

}  // namespace
