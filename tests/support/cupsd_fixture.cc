/*
 * Runs a private CUPS server for a test, with its configuration, spool, logs and programs in a
 * temporary folder and its port on the loopback address. Construction writes the configuration,
 * which also chooses the port, and then starts the server and waits until it accepts connections.
 * Tests add queues and print through the ordinary command line clients, pointed at this server by
 * their environment. Job states and PPDs are fetched over direct connections to the same port.
 * Waiting is done by polling against a deadline, and failures carry the server's error log in the
 * exception text.
 */
#include "tests/support/cupsd_fixture.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>

#ifndef ZV_TEST_BACKEND_PATH
#error "ZV_TEST_BACKEND_PATH names the built test backend"
#endif

namespace zv::test {
namespace {

constexpr const char *kSystemServerBin = "/usr/lib/cups";

// A port on 127.0.0.1 that was free a moment ago.
int zFreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    // The port stays zero, which lets the kernel choose a free one at bind; getsockname then reads
    // back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when something accepts connections on 127.0.0.1:port.
bool zAccepts(int port) {
    // Opens a connection and drops it at once, sending nothing. Any failure counts as not
    // accepting yet, so start can simply ask again.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A folder that exists is accepted. The chmod is needed because mkdir applies the umask, which
// would for example take the group write bit from 01770.
void zMakeDir(const std::string &path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + path);
    ::chmod(path.c_str(), mode);
}

// Links every entry of the system folder into the private one, leaving existing names alone.
void zLinkAll(const std::string &from, const std::string &to) {
    // With an error code, a folder that cannot be opened yields no entries instead of an
    // exception.
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(from, ignored)) {
        std::string target = to + "/" + entry.path().filename().string();
        if (!fileExists(target)) ::symlink(entry.path().c_str(), target.c_str());
    }
}

// The old name is removed first because symlink refuses an existing one. This lets a test's
// program take the place of a system program linked earlier under the same name.
void zLink(const std::string &program, const std::string &folder) {
    std::string target = folder + "/" + std::filesystem::path(program).filename().string();
    ::unlink(target.c_str());
    if (::symlink(program.c_str(), target.c_str()) != 0)
        throw std::runtime_error("cannot link " + program);
}

}  // namespace

const char *toString(JobState state) {
    // There is no default case, so numbers outside the enum, which the cast in queryJobState could
    // bring in, also end as "unknown".
    switch (state) {
        case JobState::Pending: return "pending";
        case JobState::Held: return "held";
        case JobState::Processing: return "processing";
        case JobState::Stopped: return "stopped";
        case JobState::Canceled: return "canceled";
        case JobState::Aborted: return "aborted";
        case JobState::Completed: return "completed";
        case JobState::TimedOut: return "timed out";
        case JobState::Unknown: break;
    }
    return "unknown";
}

// The order matters: start reads the files that writeConfiguration writes and connects to the port
// it picks.
CupsdFixture::CupsdFixture(CupsdOptions options) : dir_("zvcupsd") {
    writeConfiguration(options);
    start(options.startTimeout);
}

// The body runs before the members are destroyed, so the server is stopped while dir_ still
// exists.
CupsdFixture::~CupsdFixture() {
    stop();
}

std::string CupsdFixture::server() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// CUPS picks the backend program by the URI's scheme, so "zvtest:" leads to the copy installed as
// bin/backend/zvtest.
std::string CupsdFixture::backendUri(const std::string &outputFile) {
    return "zvtest:" + outputFile;
}

void CupsdFixture::writeConfiguration(const CupsdOptions &options) {
    const std::string &root = dir_.path();
    // These folders must exist before anything is linked. If bin/filter or bin/backend were links
    // to the system's folders, the later unlink, link and copy calls would change the system's own
    // files.
    for (const char *sub :
         {"etc", "etc/ppd", "state", "cache", "log", "bin", "bin/filter", "bin/backend"})
        zMakeDir(root + "/" + sub, 0755);
    zMakeDir(root + "/spool", 0710);
    zMakeDir(root + "/spool/tmp", 01770);
    zMakeDir(root + "/etc/ssl", 0700);

    // ServerBin: the system's programs, our filters and the test backend.
    zLinkAll(std::string(kSystemServerBin), root + "/bin");
    zLinkAll(std::string(kSystemServerBin) + "/filter", root + "/bin/filter");
    zLinkAll(std::string(kSystemServerBin) + "/backend", root + "/bin/backend");
    // Linked after the system's filters, so that a filter of the same name from the test wins.
    for (const std::string &filter : options.filters) zLink(filter, root + "/bin/filter");
    // The test backend stands in for CUPS's own "usb" (copied, never written through the link
    // to the system's); a test may still bring its own.
    const std::string usb = root + "/bin/backend/usb";
    ::unlink(usb.c_str());
    // Without options copy_file throws when the target exists, so the link made by zLinkAll has to
    // be gone by now.
    std::filesystem::copy_file(ZV_TEST_BACKEND_PATH, usb);
    ::chmod(usb.c_str(), 0700);
    for (const std::string &backend : options.backends) zLink(backend, root + "/bin/backend");
    // A backend without group or other permissions runs as root, so it can write anywhere.
    std::string backend = root + "/bin/backend/zvtest";
    std::filesystem::copy_file(ZV_TEST_BACKEND_PATH, backend,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(backend.c_str(), 0700);

    // Some settings matter to the helpers below: MaxLogSize 0 turns log rotation off, so errorLog
    // sees everything since the start, and PreserveJobHistory keeps finished jobs available to
    // queryJobState.
    std::string conf =
        "LogLevel debug\n"
        "MaxLogSize 0\n"
        "Browsing Off\n"
        "BrowseLocalProtocols none\n"
        "DefaultAuthType None\n"
        "WebInterface No\n"
        "JobKillDelay 5\n"
        "PreserveJobHistory Yes\n"
        "PreserveJobFiles No\n";
    // The port is chosen and stored within this expression; server(), start and the direct
    // connections all use it afterwards.
    conf += "Listen 127.0.0.1:" + std::to_string(port_ = zFreePort()) + "\n";
    // The open policy lets lpadmin and lp work without a password. The Listen line above keeps the
    // server on the loopback address.
    conf +=
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    writeFile(root + "/etc/cupsd.conf", conf, 0640);

    std::string files = "ServerRoot " + root + "/etc\n" + "StateDir " + root + "/state\n" +
                        "CacheDir " + root + "/cache\n" + "RequestRoot " + root + "/spool\n" +
                        "TempDir " + root + "/spool/tmp\n" + "ServerBin " + root + "/bin\n" +
                        "ServerKeychain " + root + "/etc/ssl\n" + "AccessLog " + root +
                        "/log/access_log\n" + "ErrorLog " + root + "/log/error_log\n" + "PageLog " +
                        root + "/log/page_log\n" + "Printcap " + root + "/etc/printcap\n" +
                        "FileDevice Yes\n"
                        "User lp\n"
                        "Group lp\n"
                        "SystemGroup root\n";
    // Sanitized filters must not fail a job for leaks inside libcups.
    files += "SetEnv LSAN_OPTIONS suppressions=" ZV_LSAN_SUPPRESSIONS "\n";
    for (const std::string &entry : options.env) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c". Entries are expected in the
        // form NAME=value.
        size_t eq = entry.find('=');
        files += "SetEnv " + entry.substr(0, eq) + " " + entry.substr(eq + 1) + "\n";
    }
    writeFile(root + "/etc/cups-files.conf", files, 0640);
}

void CupsdFixture::start(std::chrono::seconds timeout) {
    const std::string &root = dir_.path();
    std::string conf = root + "/etc/cupsd.conf";
    std::string files = root + "/etc/cups-files.conf";
    // The -f option keeps cupsd in the foreground, so the forked process remains the server and
    // its pid stays valid for waiting and killing. The array points into conf and files, which
    // must live until the exec.
    const char *argv[] = {"/usr/sbin/cupsd", "-f",   "-c", conf.c_str(), "-s",
                          files.c_str(),     nullptr};
    // Forked rather than spawned: the server needs its own session and must end with the test,
    // even when the test is killed.
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child uses _exit if the exec fails, so the test's exit handlers and buffered output are
    // not run a second time. The death signal survives the exec, but Linux ties it to the thread
    // that forked: that thread must live as long as the server is needed.
    if (pid == 0) {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execv(argv[0], const_cast<char **>(argv));
        ::_exit(127);
    }
    server_ = zv::base::ChildProcess::Adopt(pid);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A zero wait just polls. Testing this before the connection reports a server that quit,
        // say over a bad configuration, at once and not after the whole timeout.
        if (server_.Wait(std::chrono::milliseconds(0))) {
            throw std::runtime_error("cupsd ended at start:\n" + errorLog());
        }
        if (zAccepts(port_)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An exception here leaves the constructor, so the destructor will not run and the server has
    // to be stopped first.
    stop();
    throw std::runtime_error("cupsd did not listen in time:\n" + errorLog());
}

// Can be called repeatedly, as it returns when nothing is running. The server gets 10 seconds to
// end after SIGTERM; after SIGKILL the wait has no limit.
void CupsdFixture::stop() {
    if (!server_.running()) return;
    server_.Kill(SIGTERM);
    if (!server_.Wait(std::chrono::seconds(10))) {
        server_.Kill(SIGKILL);
        server_.Wait();
    }
}

// LANG=C keeps the clients' messages in English, which print depends on when it looks for "request
// id is".
std::vector<std::string> CupsdFixture::clientEnvironment() const {
    return {"CUPS_SERVER=" + server(), "CUPS_ENCRYPTION=Never", "LANG=C"};
}

// Returns an empty string when the connection or the fetch fails. cupsGetPPD2 leaves the PPD in a
// temporary file that the caller has to remove, so it is read and then unlinked.
std::string CupsdFixture::fetchPpd(const std::string &queue) const {
    http_t *http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return "";
    const char *path = cupsGetPPD2(http, queue.c_str());
    std::string ppd;
    if (path != nullptr) {
        ppd = readFile(path);
        ::unlink(path);
    }
    httpClose(http);
    return ppd;
}

RunResult CupsdFixture::runClient(std::vector<std::string> argv) const {
    RunOptions options;
    options.env = clientEnvironment();
    options.timeout = std::chrono::seconds(60);
    return runProgram(argv, options);
}

void CupsdFixture::addQueue(const std::string &name, const std::string &ppdPath,
                            const std::string &deviceUri) {
    // The -E must follow -p, where it enables the queue and accepts jobs; before it, lpadmin takes
    // it as a request for encryption. The abort-job policy ends a job whose backend fails and
    // leaves the queue running, so waitForJob gets a final state.
    RunResult r = runClient({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-P", ppdPath, "-o",
                             "printer-error-policy=abort-job"});
    if (r.exitCode != 0)
        throw std::runtime_error("lpadmin failed: " + r.err + r.out + "\n" + errorLog());
}

int CupsdFixture::print(const std::string &queue, const std::string &file,
                        const std::vector<std::string> &options) {
    std::vector<std::string> argv = {"lp", "-d", queue};
    for (const std::string &option : options) {
        argv.push_back("-o");
        argv.push_back(option);
    }
    argv.push_back(file);
    RunResult r = runClient(argv);
    // "request id is <queue>-<job id> (1 file(s))"
    const std::string lead = "request id is " + queue + "-";
    size_t at = r.out.find(lead);
    if (r.exitCode != 0 || at == std::string::npos)
        throw std::runtime_error("lp failed: " + r.err + r.out + "\n" + errorLog());
    // For queue "q" and the output "request id is q-12 (1 file(s))" the text after the lead starts
    // with 12, and atoi stops at the space.
    return std::atoi(r.out.c_str() + at + lead.size());
}

// Any failure, including a job the server does not know, gives Unknown, which waitForJob treats as
// a reason to ask again. The cast needs JobState to use the IPP job-state numbers.
JobState CupsdFixture::queryJobState(int jobId) const {
    http_t *http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return JobState::Unknown;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    // cupsDoRequest frees the request itself, so just the response is deleted below.
    ipp_t *response = cupsDoRequest(http, request, "/");
    JobState state = JobState::Unknown;
    if (response != nullptr) {
        if (ipp_attribute_t *attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            state = static_cast<JobState>(ippGetInteger(attr, 0));
        ippDelete(response);
    }
    httpClose(http);
    return state;
}

// Pending, held, processing and unknown jobs keep the loop going. With a timeout of zero the job
// is not queried at all and the result is TimedOut.
JobState CupsdFixture::waitForJob(int jobId, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        JobState state = queryJobState(jobId);
        // A stopped job (a failed filter) stays stopped until someone intervenes.
        if (state == JobState::Stopped || state == JobState::Canceled ||
            state == JobState::Aborted || state == JobState::Completed)
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return JobState::TimedOut;
}

std::string CupsdFixture::errorLog() const {
    return readFile(dir_.path() + "/log/error_log");
}

// Returns the log whether or not the text turned up, so the caller has to check for it. The
// deadline is tested after reading, so even a zero timeout reads the log once.
std::string CupsdFixture::errorLogWith(const std::string &text,
                                       std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::string log = errorLog();
        if (log.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline)
            return log;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace zv::test
