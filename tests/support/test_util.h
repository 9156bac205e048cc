// Small helpers shared by the test suites: temporary folders, whole-file reads and running a
// program with an argument vector (no shell) while collecting its output.
#ifndef ZV_TESTS_SUPPORT_TEST_UTIL_H
#define ZV_TESTS_SUPPORT_TEST_UTIL_H

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace zv::test {

// A folder made under /tmp (mode 0755, so helper users such as lp can reach it) and removed
// with everything in it when the owner goes.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "zvtest");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;  // exit status, or 128 + signal number, or -1 when it could not start
    std::string out;    // standard output
    std::string err;    // standard error
};

struct RunOptions {
    std::vector<std::string> env;  // extra "NAME=value" entries on top of the environment
    std::string input;             // bytes fed to standard input
    std::string inputFile;         // or a file opened as standard input
    std::chrono::milliseconds timeout{60000};  // killed (SIGKILL) after this
};

// Runs argv[0] (a path, or a name searched in PATH) with argv and waits for it.
RunResult runProgram(const std::vector<std::string> &argv, const RunOptions &options = {});

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &data, int mode = 0644);
bool fileExists(const std::string &path);
// Removes a folder tree (no shell).
void removeTree(const std::string &path);
// Lines of a text, without their newlines.
std::vector<std::string> splitLines(const std::string &text);
// Names a shared library's dynamic symbol table defines (nm -D --defined-only), without the
// linker's own markers; throws when nm fails.
std::set<std::string> definedDynamicNames(const std::string &library);
// Names an .exports file lists (one a line, '#' comments).
std::set<std::string> listedExports(const std::string &exportsFile);

// Inside the sandbox, makes the driver's cache folders as the installation does
// (/var/cache/Zorvan 0755 root, its CUPS_QLMR 0775 root:lp), so that filters of a two-way queue,
// which run as lp, can keep the printer's information there; throws when it cannot.
void makeInstalledCacheFolders();

}  // namespace zv::test

#endif
