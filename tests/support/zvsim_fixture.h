// The simulated printer for tests that go through CUPS: the zvsimprinter program on a Unix
// socket, reached by the test backend's device form ("zvtest://sim/path/to/socket"), with its
// record in a private folder. A refusal of a packet that the test did not expect fails the test.
//
//     zv::test::SimPrinter sim(dir.path(), "echo-version 16\n");
//     options.backends = {zv::test::SimPrinter::backendNamed(dir.path(), "zvfile")};
//     cups.addQueue("q", ppd, sim.deviceUri("zvfile"));
//     ... print ...
//     ASSERT_TRUE(sim.waitForJob(0, std::chrono::seconds(60)));
//     std::string pbm = zv::test::readFile(sim.record() + "/job-0-page-0.pbm");
#ifndef ZV_TESTS_SUPPORT_ZVSIM_FIXTURE_H
#define ZV_TESTS_SUPPORT_ZVSIM_FIXTURE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/child_process.h"

namespace zv::test {

class SimPrinter {
public:
    // How the printer speaks on its socket: bare packets, the USB link (for the test backend
    // as "usb", whose device form is then "usb://sim/path/to/socket"), or the vendor backend's
    // relay front with the link behind it (for the test backend as "zorvanuktusb").
    // Two wires of one printer: a network printer's web service on port 80 beside its raw job
    // port 9100 (every address of the test's network), or a serial printer's pseudo-terminal
    // (slave()) beside the socket of its USB print interface (bare packets).
    enum class Wire { packets, usbLink, usbRelay, network, serial };
    // Starts the program with this state under `folder` (socket "sim.sock", record "record").
    SimPrinter(const std::string &folder, const std::string &state, Wire wire = Wire::packets);
    // Stops it; any refusal not expected fails the running test.
    ~SimPrinter();
    SimPrinter(const SimPrinter &) = delete;
    SimPrinter &operator=(const SimPrinter &) = delete;

    bool running() const { return child_.running(); }
    // The test backend's device form for this printer, under the scheme `scheme`.
    std::string deviceUri(const std::string &scheme = "zvtest") const {
        return scheme + "://sim" + socket_;
    }
    // A copy of the test backend named `scheme` in `folder`, for CupsdOptions::backends, where a
    // queue's scheme must be one the driver writes the job stream to standard output for.
    // The vendor backend's device form for this printer: the USB URI it carries, coded.
    std::string vendorUsbUri() const { return "zorvanuktusb://usbSP" + socket_; }
    static std::string backendNamed(const std::string &folder, const std::string &scheme);
    const std::string &socket() const { return socket_; }
    // The pseudo-terminal a host opens, on the serial wire.
    const std::string &slave() const { return slave_; }
    const std::string &record() const { return record_; }
    // A refusal whose reason holds this text does not fail the test.
    void expectRefusal(const std::string &reason) { expected_.push_back(reason); }
    // The refusal lines of the record so far.
    std::vector<std::string> refusals() const;
    // Waits until job `index` (from 0) is wholly recorded; false when the time runs out.
    bool waitForJob(std::size_t index, std::chrono::seconds timeout) const;

private:
    std::string socket_, record_, slave_;
    std::vector<std::string> expected_;
    zv::base::ChildProcess child_;
};

// A recorded page image (PBM or PGM) as one byte per pixel, 1 for ink in a PBM.
struct PageImage {
    int width = 0, height = 0, maxValue = 1;
    std::vector<uint8_t> pixels;
};
// Reads a P4 or P5 file; width 0 when it is not one.
PageImage readPageImage(const std::string &path);

}  // namespace zv::test

#endif
