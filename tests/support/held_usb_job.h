// A private CUPS server holding one raw job in processing on a usb:// queue, for the USB plug-in's
// job entries: the test "usb" backend keeps the job running while its hold file exists. The
// process's CUPS_SERVER points at the server for as long as the object lives.
//
//     zv::test::HeldUsbJob held("zvusbjob");
//     ASSERT_TRUE(held.processing()) << held.cups().errorLog();
//     ... jobStart / jobWrite with the queue "zvusbjob" ...
#ifndef ZV_TESTS_SUPPORT_HELD_USB_JOB_H
#define ZV_TESTS_SUPPORT_HELD_USB_JOB_H

#include <cups/cups.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace zv::test {

class HeldUsbJob {
public:
    explicit HeldUsbJob(std::string queue);
    // Lets the job end.
    ~HeldUsbJob();
    HeldUsbJob(const HeldUsbJob &) = delete;
    HeldUsbJob &operator=(const HeldUsbJob &) = delete;

    CupsdFixture &cups() { return *cups_; }
    int job() const { return job_; }
    // Whether the job reached the processing state (waits up to 20 s).
    bool processing() const;
    ipp_jstate_t state() const;

private:
    std::string queue_;
    TempDir control_;
    std::unique_ptr<CupsdFixture> cups_;
    int job_ = 0;
};

// Waits up to 20 s for `condition`.
bool WaitFor(const std::function<bool()> &condition);
// Bytes of a fixed pseudo-random pattern.
std::vector<uint8_t> Pattern(std::size_t n);

}  // namespace zv::test

#endif
