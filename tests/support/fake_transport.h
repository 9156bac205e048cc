// A scripted Transport: every call is recorded; reads hand out the queued replies in order (a
// reply larger than the reader's room is handed out over several reads), writes are collected.
// For tests of whatever talks to a printer through the transport seam.
#ifndef ZV_TESTS_SUPPORT_FAKE_TRANSPORT_H
#define ZV_TESTS_SUPPORT_FAKE_TRANSPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "comm/common/transport.h"

namespace zv::test {

class FakeTransport : public comm::Transport {
public:
    struct Call {
        std::string name;  // "open", "read", "write", "close"
        int channel = 0;
        int timeout = 0;
        int32_t offered = 0;  // the count on entry (reads and writes)
    };
    struct Reply {
        int result = 0;
        std::string bytes{};
    };

    std::vector<Call> calls;
    std::deque<Reply> replies;  // an empty script reads nothing: result 0, count 0
    int openResult = 0;
    int writeResult = 0;  // non-zero: writes fail with it, take nothing and keep nothing
    int closeResult = 0;
    std::string written;

    int Open(int channel, void **, int timeout) override {
        calls.push_back({"open", channel, timeout});
        return openResult;
    }
    int Read(int channel, void *buffer, int32_t *length, int timeout) override {
        calls.push_back({"read", channel, timeout, *length});
        if (replies.empty()) {
            *length = 0;
            return 0;
        }
        Reply &next = replies.front();
        if (next.result != 0) {
            const int result = next.result;
            replies.pop_front();
            *length = 0;
            return result;
        }
        const size_t n = std::min(static_cast<size_t>(*length), next.bytes.size());
        std::memcpy(buffer, next.bytes.data(), n);
        next.bytes.erase(0, n);
        if (next.bytes.empty()) replies.pop_front();
        *length = static_cast<int32_t>(n);
        return 0;
    }
    int Write(int channel, const void *bytes, int32_t *length, int timeout) override {
        calls.push_back({"write", channel, timeout, *length});
        if (writeResult != 0) {
            *length = 0;
            return writeResult;
        }
        written.append(static_cast<const char *>(bytes), static_cast<size_t>(*length));
        return 0;
    }
    int Close(int channel) override {
        calls.push_back({"close", channel});
        return closeResult;
    }
};

}  // namespace zv::test

#endif
