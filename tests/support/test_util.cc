/*
 * Gives tests disposable folders, whole-file access, symbol lists and a way to run programs.
 * runProgram does the main work: it wires three pipes to the child, moves input and both outputs
 * through one poll loop until the outputs close, then turns the wait status into an exit code.
 * definedDynamicNames runs nm through it, and it and listedExports both return sorted sets, so the
 * two can be compared directly. A folder or file that cannot be made throws, while a program that
 * cannot start comes back as a RunResult.
 */
#include "tests/support/test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"

extern char **environ;

namespace zv::test {

TempDir::TempDir(const std::string &prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy. It
    // makes the folder with mode 0700, which the chmod below then widens.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    removeTree(path_);
}

void removeTree(const std::string &path) {
    // The error_code overload keeps a failed removal from throwing, which matters because the
    // TempDir destructor calls this.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &data, int mode) {
    {
        // The inner scope closes the stream before the mode is set. The chmod gives the exact mode
        // whatever the umask, also on a file that already existed.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << data;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool fileExists(const std::string &path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but inner empty lines stay: "a\n\nb\n" gives "a", "",
    // "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::set<std::string> definedDynamicNames(const std::string &library) {
    const RunResult r = runProgram({"/usr/bin/nm", "-D", "--defined-only", library});
    if (r.exitCode != 0) throw std::runtime_error("nm failed on " + library + ": " + r.err);
    std::set<std::string> names;
    for (const std::string &line : splitLines(r.out)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line of nm holds address, type and name; one with fewer fields leaves the name empty
        // and is skipped.
        fields >> address >> type >> name;
        if (name.empty() || name == "_init" || name == "_fini" || name == "_edata" ||
            name == "_end" || name == "__bss_start")
            continue;
        names.insert(name);
    }
    return names;
}

std::set<std::string> listedExports(const std::string &exportsFile) {
    std::set<std::string> names;
    // Keeps the trailing slash: "a/b.exports" gives "a/". Without a slash, npos + 1 wraps to 0 and
    // the folder is empty, so includes resolve against the current directory.
    const std::string folder = exportsFile.substr(0, exportsFile.rfind('/') + 1);
    for (const std::string &line : splitLines(readFile(exportsFile))) {
        if (line.empty() || line[0] == '#') continue;
        // "include <list>" takes the names of a static library's list, relative to this one.
        if (line.starts_with("include ")) {
            names.merge(listedExports(folder + line.substr(8)));
        } else {
            names.insert(line);
        }
    }
    return names;
}

namespace {

// argv[0] as given when it holds a slash, else the first executable of that name in PATH.
std::string ResolveProgram(const std::string &name) {
    if (name.find('/') != std::string::npos) return name;
    const char *path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty PATH element stands for the current directory, as in "/usr/bin::/bin".
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

}  // namespace

// Every early return leaves exitCode at -1; a failed open or spawn also puts its reason in err.
RunResult runProgram(const std::vector<std::string> &argv, const RunOptions &options) {
    RunResult result;
    if (argv.empty()) return result;
    base::UniqueFd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!base::MakePipe(inRead, inWrite) || !base::MakePipe(outRead, outWrite) ||
        !base::MakePipe(errRead, errWrite))
        return result;
    base::UniqueFd inputFile;
    // An input file takes precedence over the input bytes.
    if (!options.inputFile.empty()) {
        inputFile.reset(::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!inputFile) {
            result.err = std::string("spawn failed: ") + std::strerror(errno);
            return result;
        }
    }

    std::vector<std::string> envStore;
    for (char **e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    for (const std::string &extra : options.env) {
        // The name keeps its '=', so that replacing "PATH=" leaves "PATHEXT=" alone.
        std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envStore, [&](const std::string &e) { return e.starts_with(name); });
        envStore.push_back(extra);
    }
    // These pointers reach into envStore's strings, so they are taken only after the last change
    // to it.
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());

    const std::string program = ResolveProgram(argv[0]);
    base::SpawnOptions spawn;
    spawn.fds = {
        {inputFile ? inputFile.get() : inRead.get(), 0}, {outWrite.get(), 1}, {errWrite.get(), 2}};
    spawn.environment = envp.data();
    base::ChildProcess child = base::ChildProcess::Spawn(program.c_str(), args, spawn);
    // Saved at once, because the closes below may change errno.
    const int spawnError = errno;
    // The parent must drop its copies of the child's ends: while it held a write end itself, the
    // outputs would never reach end of file.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    inputFile.reset();
    if (!child.running()) {
        result.err = std::string("spawn failed: ") + std::strerror(spawnError);
        return result;
    }

    // Feed input and drain both outputs without blocking on either.
    size_t fed = 0;
    // With no bytes to feed, closing the write end now gives a child that reads standard input an
    // immediate end of file. Otherwise the pipe is made non-blocking, so a large input cannot
    // stall the draining of output.
    if (options.input.empty() || !options.inputFile.empty()) {
        inWrite.reset();
    } else {
        ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool outOpen = true, errOpen = true, killed = false;
    // The loop ends when both outputs have closed, not when the child exits, so output still in
    // the pipes is collected.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outRead.get(), POLLIN, 0};
        if (errOpen) fds[n++] = {errRead.get(), POLLIN, 0};
        if (inWrite) fds[n++] = {inWrite.get(), POLLOUT, 0};
        // The 100 ms limit lets the deadline be checked even when the child is silent.
        int ready = ::poll(fds, static_cast<nfds_t>(n), 100);
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            // Sent only once; the loop then goes on draining until the outputs close.
            child.Kill(SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (inWrite && fds[i].fd == inWrite.get()) {
                const ssize_t w = base::WriteOnce(inWrite.get(), options.input.data() + fed,
                                                  options.input.size() - fed);
                if (w > 0) fed += static_cast<size_t>(w);
                // A full pipe (EAGAIN) is tried again later. Any other error, such as EPIPE from a
                // child that stopped reading, counts the input as fully fed, so the next line
                // closes the pipe.
                if (w < 0 && errno != EAGAIN) fed = options.input.size();
                if (fed >= options.input.size()) inWrite.reset();
                continue;
            }
            char chunk[65536];
            const ssize_t r = base::ReadOnce(fds[i].fd, chunk, sizeof chunk);
            const bool isOut = fds[i].fd == outRead.get();
            if (r > 0) {
                (isOut ? result.out : result.err).append(chunk, static_cast<size_t>(r));
            } else if (r == 0 || errno != EAGAIN) {
                (isOut ? outOpen : errOpen) = false;
            }
        }
    }
    inWrite.reset();
    outRead.reset();
    errRead.reset();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A child may close its outputs and run on. It gets what remains of the timeout, clamped to
    // zero when that has passed, and is then killed.
    std::optional<int> status = child.Wait(std::max(left, std::chrono::milliseconds(0)));
    if (!status) {
        child.Kill(SIGKILL);
        status = child.Wait();
    }
    if (!status) return result;
    if (WIFEXITED(*status)) {
        result.exitCode = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        // A program killed at the deadline therefore reports 128 + 9 = 137.
        result.exitCode = 128 + WTERMSIG(*status);
    }
    return result;
}

void makeInstalledCacheFolders() {
    constexpr const char *kDriverCache = "/var/cache/Zorvan/CUPS_QLMR";
    ::mkdir("/var/cache/Zorvan", 0755);
    ::mkdir(kDriverCache, 0775);
    // The group is looked up first, and the null test must stay ahead of the chown that uses
    // gr_gid. The mkdir results are ignored because the folders may already exist; the chmod
    // restores the group write bit that a umask of 022 would strip.
    const group *lp = ::getgrnam("lp");
    if (::chmod(kDriverCache, 0775) != 0 || lp == nullptr ||
        ::chown(kDriverCache, 0, lp->gr_gid) != 0) {
        throw std::runtime_error(std::string("cannot make ") + kDriverCache + " for lp");
    }
}

}  // namespace zv::test
