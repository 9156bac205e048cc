#include "tests/support/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

extern char **environ;

namespace zv::test {

TempDir::TempDir(const std::string &prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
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
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &data, int mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << data;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool fileExists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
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
    for (const std::string &line : splitLines(readFile(exportsFile))) {
        if (!line.empty() && line[0] != '#') names.insert(line);
    }
    return names;
}

RunResult runProgram(const std::vector<std::string> &argv, const RunOptions &options) {
    RunResult result;
    if (argv.empty()) return result;
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.inputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, options.inputFile.c_str(), O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> envStore;
    for (char **e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    for (const std::string &extra : options.env) {
        std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envStore, [&](const std::string &e) { return e.starts_with(name); });
        envStore.push_back(extra);
    }
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = argv;
    std::vector<char *> args;
    for (std::string &a : argStore) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = std::string("spawn failed: ") + std::strerror(rc);
        return result;
    }

    // Feed input and drain both outputs without blocking on either.
    size_t fed = 0;
    int inFd = inPipe[1];
    if (options.input.empty() || !options.inputFile.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool outOpen = true, errOpen = true, killed = false;
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        int ready = ::poll(fds, static_cast<nfds_t>(n), 100);
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                ssize_t w = ::write(inFd, options.input.data() + fed, options.input.size() - fed);
                if (w > 0) fed += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN) fed = options.input.size();
                if (fed >= options.input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char chunk[65536];
            ssize_t r = ::read(fds[i].fd, chunk, sizeof chunk);
            bool isOut = fds[i].fd == outPipe[0];
            if (r > 0) {
                (isOut ? result.out : result.err).append(chunk, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                (isOut ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        ::usleep(10000);
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

}  // namespace zv::test
