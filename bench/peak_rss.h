// Peak resident size of a page path after many pages against after one: each count runs in a
// child process of its own (memory the parent prepared is shared with it from its start), and the
// child's peak comes back through wait4.
#ifndef ZV_BENCH_PEAK_RSS_H
#define ZV_BENCH_PEAK_RSS_H

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zv::bench {

// Peak resident size in KiB of a child that ran `pages` pages; -1 when it failed.
inline long ChildPeakRssKiB(const std::function<bool(int)> &run, int pages) {
    const pid_t pid = fork();
    if (pid == 0) _exit(run(pages) ? 0 : 1);
    rusage usage{};
    int status = 0;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// Reports the peaks after one page and after 50 pages, and their difference.
inline void PeakRssAfterFiftyPages(benchmark::State &state, const std::function<bool(int)> &run) {
    long one = 0, fifty = 0;
    for (auto _ : state) {
        one = ChildPeakRssKiB(run, 1);
        fifty = ChildPeakRssKiB(run, 50);
    }
    if (one < 0 || fifty < 0) state.SkipWithError("a page run failed");
    state.counters["rss_1_page_KiB"] = static_cast<double>(one);
    state.counters["rss_50_pages_KiB"] = static_cast<double>(fifty);
    state.counters["growth_KiB"] = static_cast<double>(fifty - one);
}

}  // namespace zv::bench

#endif  // ZV_BENCH_PEAK_RSS_H
