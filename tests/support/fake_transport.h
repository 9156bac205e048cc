// A scripted Transport: reads hand out the queued events in order (a chunk larger than the
// reader's room is handed out over several reads), writes are collected. For tests of whatever
// talks to a printer through the transport seam.
#ifndef ZV_TESTS_SUPPORT_FAKE_TRANSPORT_H
#define ZV_TESTS_SUPPORT_FAKE_TRANSPORT_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "comm/common/transport.h"

namespace zv::test {

class FakeTransport : public comm::Transport {
public:
    struct Event {
        comm::ReadStatus status = comm::ReadStatus::kData;
        std::string bytes{};  // kData: what arrives
        int error = 0;        // kError: the errno value
        // Claims this many bytes instead of what it copied: a broken transport.
        size_t claimed = 0;
    };

    std::deque<Event> script;  // what reads see; an empty script reads as kTimeout
    int openResult = 0;
    int writeResult = 0;  // non-zero: writes fail with it and keep nothing
    std::string opened;   // the URI of the last Open
    bool open = false;
    std::string written;
    std::vector<comm::Deadline> readDeadlines;

    void Data(std::string bytes) { script.push_back({.bytes = std::move(bytes)}); }
    void Then(comm::ReadStatus status, int error = 0) {
        script.push_back({.status = status, .error = error});
    }

    int Open(std::string_view uri) override {
        opened = uri;
        open = openResult == 0;
        return openResult;
    }
    comm::ReadResult Read(std::span<std::byte> into, comm::Deadline deadline) override {
        readDeadlines.push_back(deadline);
        if (!open) return {comm::ReadStatus::kError, 0, EBADF};
        if (script.empty()) return {comm::ReadStatus::kTimeout, 0, 0};
        Event &next = script.front();
        if (next.status != comm::ReadStatus::kData) {
            const comm::ReadResult result{next.status, 0, next.error};
            script.pop_front();
            return result;
        }
        const size_t n = std::min(into.size(), next.bytes.size());
        std::memcpy(into.data(), next.bytes.data(), n);
        const size_t reported = next.claimed != 0 ? next.claimed : n;
        next.bytes.erase(0, n);
        if (next.bytes.empty()) script.pop_front();
        return {comm::ReadStatus::kData, reported, 0};
    }
    int Write(std::span<const std::byte> bytes) override {
        if (!open) return EBADF;
        if (writeResult != 0) return writeResult;
        written.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return 0;
    }
    void Close() override { open = false; }
};

}  // namespace zv::test

#endif
