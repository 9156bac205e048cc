/*
 * Runs a scenario in a child process against a simulated printer served on a thread of that same
 * process. Two pipes join them: the host side writes to descriptor 1 and reads from descriptor 3,
 * while the thread serves the other ends, either directly or through the relay. The engine and the
 * printed bytes are shared by reference between the scenario and the thread, and finish() ends the
 * link and joins the thread.
 */
#include "tests/support/usb_scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/unique_fd.h"
#include "tests/support/child_scenario.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"

namespace zv::test {

::testing::AssertionResult InUsbChild(const UsbOptions &options,
                                      const std::function<void(UsbPrinter &)> &scenario) {
    return InChildProcess(
        [&] {
            // Descriptor 1 carries the link: the child's test output must not reach it.
            auto &listeners = ::testing::UnitTest::GetInstance()->listeners();
            delete listeners.Release(listeners.default_result_printer());

            ::signal(SIGPIPE, SIG_IGN);
            std::string error;
            auto state = zvsim::parse_state(options.state, error);
            ASSERT_TRUE(state) << error;
            zvsim::Engine engine(std::move(*state));
            engine.set_recording(true);
            std::vector<uint8_t> printed;

            // Descriptor 3 taken first, so that no pipe end lands on it.
            const int null = ::open("/dev/null", O_RDONLY);
            if (null != 3) {
                ::dup2(null, 3);
                ::close(null);
            }
            base::UniqueFd printerIn, hostOut, hostIn, printerOut;
            ASSERT_TRUE(base::MakePipe(printerIn, hostOut));
            ASSERT_TRUE(base::MakePipe(hostIn, printerOut));
            ASSERT_EQ(::dup2(hostOut.get(), 1), 1);
            ASSERT_EQ(::dup2(hostIn.get(), 3), 3);
            // Descriptors 1 and 3 are now the only host ends, so replacing them in finish() really
            // closes the pipes and the printer sees end of file.
            hostOut.reset();
            hostIn.reset();
            if (!options.relay) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
            ::fcntl(3, F_SETFL, ::fcntl(3, F_GETFL) | O_NONBLOCK);

            zvsim::PrintSink sink;
            if (options.rawPrintSink) {
                // onPrinted gets everything printed so far, not just the new bytes.
                sink = [&printed, &options](std::span<const uint8_t> bytes) {
                    printed.insert(printed.end(), bytes.begin(), bytes.end());
                    if (options.onPrinted) options.onPrinted(printed);
                };
            }
            std::thread printer([&] {
                if (options.relay) {
                    zvsim::RelayOptions relay{sink, options.sockRequests, options.onSockReply};
                    zvsim::serve_relay(engine, printerIn.get(), printerOut.get(), relay);
                } else {
                    zvsim::serve_link(engine, printerIn.get(), printerOut.get(), sink);
                }
                // Closing the printer's end once serving stops lets a host reading descriptor 3
                // see end of file.
                printerOut.reset();
            });
            bool finished = false;
            UsbPrinter p{engine, printed, [&] {
                             // A scenario may finish early, and the call after it then does
                             // nothing, since a thread can be joined only once.
                             if (finished) return;
                             finished = true;
                             // Both ends go, so a printer blocked on a full back channel
                             // ends too.
                             const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                             ::dup2(null, 1);
                             ::dup2(null, 3);
                             ::close(null);
                             printer.join();
                         }};
            scenario(p);
            // A failed assertion returns only from the scenario, so this still joins the thread,
            // whose destruction while joinable would terminate the process.
            p.finish();
        },
        options.timeout);
}

}  // namespace zv::test
