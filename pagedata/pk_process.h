// Starting the packet module program with its three pipes, the frames on those pipes, and the
// attribute parser of the in-process fallback used when the program cannot run.
#ifndef ZV_PAGEDATA_PK_PROCESS_H
#define ZV_PAGEDATA_PK_PROCESS_H

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "base/child_process.h"

// The packet module program; started by this fixed path only.
inline constexpr char kPacketModulePath[] = "/usr/bin/zvpkmodulelumor";
inline constexpr char kPacketModuleName[] = "zvpkmodulelumor";

// The generator's ends of the three pipes.
struct ZvpkPipes {
    int commandFd = -1;  // write end of the command pipe
    int replyFd = -1;    // read end of the reply pipe
    int dataFd = -1;     // write end of the data pipe
};

// 1 when the program can run, 0 when it cannot, -1 when that cannot be found out.
int zvprocCanExecModule();

// The same probe in two halves, so that the program can start while it runs: the probe child,
// or the reason it could not be spawned.
struct ZvpkProbe {
    zv::base::ChildProcess child;
    int spawnError = 0;
};
ZvpkProbe zvprocStartProbe();
// Waits for the probe: 1, 0 or -1 as zvprocCanExecModule answers.
int zvprocProbeResult(ZvpkProbe &probe);

// Starts the program with fresh pipes; 0 with pid and pipes filled, or -1 (nothing left open).
int zvprocCreateProcess(pid_t &pid, ZvpkPipes &pipes, int format, int outputFd);

// Writes one command frame; 0, or -1 (also when the program has gone away).
int zvprocWriteCommand(const ZvpkPipes &pipes, std::uint16_t code,
                       std::span<const std::uint8_t> payload);

// Reads the reply to code: its result, or -1 when it cannot be read or answers another command.
// A payload is stored in payload when given, else dropped; length receives the length field.
int zvprocCheckResponse(const ZvpkPipes &pipes, std::uint16_t code, std::int16_t *length,
                        std::vector<std::uint8_t> *payload);

// Writes page data to the data pipe; 0 or -1.
int zvprocWriteData(const ZvpkPipes &pipes, std::span<const std::uint8_t> bytes);

// Writes all bytes to a descriptor that may be a pipe whose reader is gone; 0 or -1. A closed
// reader is an error result, never a SIGPIPE that ends the host process; a descriptor that takes
// nothing for the job-data stall limit is one too.
int zvprocWriteAll(int fd, std::span<const std::uint8_t> bytes);

// Keeps SIGPIPE blocked on the calling thread from Begin to End, so the writes of a whole job
// need no signal-mask and pending-signal calls each; a SIGPIPE raised meanwhile is taken at End
// unless it was already pending at Begin. Begin and End run on the same thread (the job's); the
// writes of other threads keep guarding themselves. Scopes may nest.
class ZvpkQuietPipes {
public:
    ZvpkQuietPipes() = default;
    ZvpkQuietPipes(const ZvpkQuietPipes &) = delete;
    ZvpkQuietPipes &operator=(const ZvpkQuietPipes &) = delete;
    ~ZvpkQuietPipes() { End(); }

    void Begin();
    void End();

private:
    bool active_ = false;
    bool wasPending_ = false;
    pthread_t owner_{};
    sigset_t saved_{};
};

#endif
