// A private CUPS server for tests.
//
// CupsdFixture starts `cupsd -f` on 127.0.0.1 at a free port with its own configuration, spool,
// state, cache and log folders under a temporary folder; the system's CUPS is never touched.
// Its ServerBin holds links to everything in /usr/lib/cups plus the filters the test names and
// the test backend "zvtest", which copies each job's data to the file named by its device URI
// ("zvtest:/path/to/file") and answers the side channel, so filters never wait for it. The same
// program is the server's "usb" backend, for a simulated printer's link on a Unix socket
// ("usb://sim/path/to/socket").
//
// Clients reach the server through the environment of runClient() (CUPS_SERVER), or through
// server() with any CUPS call. Waits poll and are bounded; failures throw std::runtime_error
// with the server's error log attached.
//
// CUPS runs filters as user lp: the filters named here, the libraries they load and the PPDs
// must be readable and their folders searchable by others (the build tree normally is).
//
//     zv::test::CupsdOptions options;
//     options.filters = {"/path/to/zvrastertozv"};
//     zv::test::CupsdFixture cups(options);
//     cups.addQueue("q", "/path/to/model.ppd", cups.backendUri(out));
//     int job = cups.print("q", "/path/to/file.pdf");
//     EXPECT_EQ(cups.waitForJob(job), zv::test::JobState::Completed);
#ifndef ZV_TESTS_SUPPORT_CUPSD_FIXTURE_H
#define ZV_TESTS_SUPPORT_CUPSD_FIXTURE_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/child_process.h"

#include "tests/support/test_util.h"

namespace zv::test {

enum class JobState {
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Canceled = 7,
    Aborted = 8,
    Completed = 9,
    TimedOut = -1,  // waitForJob gave up before the job ended
    Unknown = 0,
};

const char *toString(JobState state);

struct CupsdOptions {
    std::vector<std::string> filters;   // programs linked into ServerBin/filter by file name
    std::vector<std::string> backends;  // programs linked into ServerBin/backend by file name
    std::vector<std::string> env;       // "NAME=value" given to every filter and backend
    std::chrono::seconds startTimeout{20};
};

class CupsdFixture {
public:
    explicit CupsdFixture(CupsdOptions options = {});
    ~CupsdFixture();
    CupsdFixture(const CupsdFixture &) = delete;
    CupsdFixture &operator=(const CupsdFixture &) = delete;

    int port() const { return port_; }
    std::string server() const;  // "127.0.0.1:<port>"
    const std::string &root() const { return dir_.path(); }
    // Device URI of the test backend writing each job's data to outputFile.
    static std::string backendUri(const std::string &outputFile);

    // Adds an enabled, accepting queue; a failing filter aborts the job instead of stopping
    // the queue.
    void addQueue(const std::string &name, const std::string &ppdPath,
                  const std::string &deviceUri);
    // Prints a file with lp; returns the job id.
    int print(const std::string &queue, const std::string &file,
              const std::vector<std::string> &options = {});
    // Polls the job's state until it ends (stopped, canceled, aborted, completed) or the time
    // is up.
    JobState waitForJob(int jobId, std::chrono::seconds timeout = std::chrono::seconds(60));
    // Runs a CUPS client program (lp, lpadmin, lpstat, ...) against this server.
    RunResult runClient(std::vector<std::string> argv) const;
    // "NAME=value" entries that point CUPS clients (and code under test) at this server.
    std::vector<std::string> clientEnvironment() const;
    // The queue's PPD as the server hands it out (cupsGetPPD2), or "" when it has none.
    std::string fetchPpd(const std::string &queue) const;
    std::string errorLog() const;
    // The error log once it holds `text`, or as it stands after `timeout`: cupsd may write a
    // filter's last lines after it has marked the job as ended.
    std::string errorLogWith(const std::string &text,
                             std::chrono::seconds timeout = std::chrono::seconds(10)) const;
    // Stops the server (SIGTERM, then SIGKILL after a bounded wait). Called by the destructor.
    void stop();

private:
    void writeConfiguration(const CupsdOptions &options);
    void start(std::chrono::seconds timeout);
    JobState queryJobState(int jobId) const;

    TempDir dir_;
    int port_ = 0;
    zv::base::ChildProcess server_;
};

}  // namespace zv::test

#endif
