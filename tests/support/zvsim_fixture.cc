/*
 * Starts the simulated printer as a child process and gives tests its record to read. The
 * constructor writes the state file, spawns the program with its standard output on a pipe and
 * blocks until each wire has reported itself, so a client can connect as soon as the object
 * exists. After that the two sides share only files: waitForJob and refusals both read the growing
 * packets.log under the record folder. The destructor stops the child and turns unexpected
 * refusals in that log into test failures.
 */
#include "tests/support/zvsim_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tests/support/test_util.h"

#ifndef ZV_SIMPRINTER_PATH
#error "ZV_SIMPRINTER_PATH names the built zvsimprinter"
#endif

namespace zv::test {

SimPrinter::SimPrinter(const std::string &folder, const std::string &state, Wire kind)
    : socket_(folder + "/sim.sock"), record_(folder + "/record") {
    const std::string state_path = folder + "/sim.state";
    writeFile(state_path, state, 0600);
    zv::base::UniqueFd out_read, out_write;
    if (!zv::base::MakePipe(out_read, out_write)) return;
    std::vector<std::string> wires;
    if (kind == Wire::network) {
        wires = {"http:80", "tcp:9100"};
    } else if (kind == Wire::serial) {
        wires = {"pty", "unix:" + socket_};
    } else {
        wires = {(kind == Wire::usbLink    ? "usblink:"
                  : kind == Wire::usbRelay ? "usbrelay:"
                                           : "unix:") +
                 socket_};
    }
    // The array holds pointers into state_path, record_ and the strings of wires, so none of these
    // may change before Spawn.
    std::vector<const char *> argv = {ZV_SIMPRINTER_PATH, "--state", state_path.c_str(), "--record",
                                      record_.c_str()};
    for (const std::string &wire : wires) {
        argv.push_back("--wire");
        argv.push_back(wire.c_str());
    }
    child_ = zv::base::ChildProcess::Spawn(ZV_SIMPRINTER_PATH, argv, {{{out_write.get(), 1}}});
    // With the parent's write end closed, a child that dies early gives end of input below, and
    // the empty line fails the check instead of the read blocking forever.
    out_write.reset();
    // Each wire says where it is once it takes connections: "listening ..." or "pty <slave>".
    for (std::size_t i = 0; i < wires.size(); ++i) {
        std::string line;
        char ch = 0;
        while (::read(out_read.get(), &ch, 1) == 1 && ch != '\n') line += ch;
        if (line.rfind("pty ", 0) == 0) {
            slave_ = line.substr(4);
        } else {
            EXPECT_EQ(line.rfind("listening ", 0), 0u) << "zvsimprinter did not start: " << line;
        }
    }
}

SimPrinter::~SimPrinter() {
    // The child is stopped before the log is read, so refusals it logs up to its end count too.
    child_.Kill(SIGTERM);
    child_.Wait(std::chrono::seconds(5));
    for (const std::string &line : refusals()) {
        bool expected = false;
        // One expected text excuses every refusal line containing it, and an expected text that
        // matches nothing is no failure.
        for (const std::string &e : expected_)
            expected = expected || line.find(e) != std::string::npos;
        if (!expected) ADD_FAILURE() << "the simulated printer " << line;
    }
}

std::vector<std::string> SimPrinter::refusals() const {
    std::vector<std::string> out;
    for (const std::string &line : splitLines(readFile(record_ + "/packets.log"))) {
        if (line.rfind("refused ", 0) == 0) out.push_back(line);
    }
    return out;
}

std::string SimPrinter::backendNamed(const std::string &folder, const std::string &scheme) {
    const std::string path = folder + "/" + scheme;
    std::filesystem::copy_file(ZV_TEST_BACKEND_PATH, path,
                               std::filesystem::copy_options::overwrite_existing);
    // Without group or other permissions cupsd runs it as root, as it does the fixture's own.
    ::chmod(path.c_str(), 0700);
    return path;
}

bool SimPrinter::waitForJob(std::size_t index, std::chrono::seconds timeout) const {
    // The text after the number keeps indexes apart: "job 1 recorded:" does not occur in "job 11
    // recorded:".
    const std::string marker = "job " + std::to_string(index) + " recorded:";
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (readFile(record_ + "/packets.log").find(marker) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

PageImage readPageImage(const std::string &path) {
    PageImage image;
    const std::string bytes = readFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, max = 1;
    in >> magic >> width >> height;
    // A P4 header has no maximum value, so max stays 1 there.
    if (magic == "P5") in >> max;
    // Skips the single whitespace byte that ends the header; the pixel data starts right after it.
    in.get();
    if ((magic != "P4" && magic != "P5") || width <= 0 || height <= 0 || max <= 0 || max > 255)
        return image;
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    // P4 rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const std::size_t row =
        magic == "P4" ? (static_cast<std::size_t>(width) + 7) / 8 : static_cast<std::size_t>(width);
    if (bytes.size() < at + row * static_cast<std::size_t>(height)) return image;
    for (int y = 0; y < height; ++y) {
        const unsigned char *r = reinterpret_cast<const unsigned char *>(bytes.data()) + at +
                                 row * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 9 reads byte 1 shifted right by 6.
            image.pixels.push_back(magic == "P4" ? (r[x / 8] >> (7 - x % 8)) & 1 : r[x]);
        }
    }
    image.width = width;
    image.height = height;
    image.maxValue = max;
    return image;
}

}  // namespace zv::test
