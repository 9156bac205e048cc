/*
 * Starts a private CUPS server whose usb backend is the test's own, and parks one raw job in it
 * for as long as a hold file exists in a shared control folder. The constructor does everything in
 * order: server, client settings, control files, queue, job; the state is then read by asking the
 * server for its job list. Destruction removes the hold file first, then the members go in reverse
 * order, so the server stops before its control folder disappears.
 */
#include "tests/support/held_usb_job.h"

#include <filesystem>
#include <fstream>
#include <thread>

#ifndef ZV_USB_BACKEND
#error "ZV_USB_BACKEND names the test usb backend"
#endif

namespace zv::test {
namespace {

// It has one page size and no filter line, as the job is sent raw.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVUSBJOB.PPD\"\n"
    "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
    "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

}  // namespace

bool WaitFor(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return condition();
}

// The seed is fixed, so a shorter pattern is always the beginning of a longer one.
std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> b(n);
    uint32_t seed = 7;
    for (auto &byte : b) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

HeldUsbJob::HeldUsbJob(std::string queue) : queue_(std::move(queue)), control_("zvusbjob") {
    // The backend can run as another user than the test and must still reach the files in here.
    std::filesystem::permissions(control_.path(), std::filesystem::perms::all);
    CupsdOptions options;
    options.backends = {ZV_USB_BACKEND};
    options.env = {"ZVUSBBACKEND_CONTROL=" + control_.path()};
    cups_ = std::make_unique<CupsdFixture>(options);
    ::setenv("CUPS_SERVER", cups_->server().c_str(), 1);
    // The variable serves child programs; libcups keeps its own server setting, which may have
    // been fixed before the variable changed.
    cupsSetServer(cups_->server().c_str());
    { std::ofstream(control_.file("q.ppd")) << kPpd; }
    { std::ofstream(control_.file("hold")) << "INFO: held by the test"; }
    { std::ofstream(control_.file("data")) << "data"; }
    std::filesystem::permissions(control_.file("q.ppd"), std::filesystem::perms::all);
    std::filesystem::permissions(control_.file("hold"), std::filesystem::perms::all);
    cups_->addQueue(queue_, control_.file("q.ppd"), "usb://Zorvan/QX?serial=64");
    // The hold file must exist by now, or the backend could finish the job at once.
    job_ = cups_->print(queue_, control_.file("data"), {"-o", "raw"});
}

HeldUsbJob::~HeldUsbJob() {
    std::filesystem::remove(control_.file("hold"));
}

ipp_jstate_t HeldUsbJob::state() const {
    cups_job_t *jobs = nullptr;
    // Jobs of all users are listed, ended ones too, so the state is still found after the job is
    // over.
    const int count = cupsGetJobs(&jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    // Also the answer when the job is not in the list.
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == job_) state = jobs[i].state;
    cupsFreeJobs(count, jobs);
    return state;
}

bool HeldUsbJob::processing() const {
    return WaitFor([&] { return state() == IPP_JSTATE_PROCESSING; });
}

}  // namespace zv::test
