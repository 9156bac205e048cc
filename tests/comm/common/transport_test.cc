// The transport hook's exported names over a plug-in's Transport, with the scripted test
// transport.
#include "comm/common/transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/ordo/zrio_hook.h"
#include "tests/support/fake_transport.h"

namespace {

using zv::test::FakeTransport;

// Holds the address of the latest MakeTransport call, so a test can see what zrioCreate passed on.
std::string g_madeFor;

// A transport that keeps every default: no events, channels that close with it.
class PlainTransport : public zv::comm::Transport {
public:
    // These three report success without touching their arguments. Close and the event read are
    // not overridden, so calls to them show what the base class does.
    int Open(int, void **, int) override { return 0; }
    int Read(int, void *, int32_t *, int) override { return 0; }
    int Write(int, const void *, int32_t *, int) override { return 0; }
};

}  // namespace

namespace zv::comm {

// This test program's plug-in: "none" names no printer, "plain" a transport of defaults.
std::unique_ptr<Transport> MakeTransport(const char *address) {
    // A null address is recorded as "(null)", because a std::string cannot be built from a null
    // pointer.
    g_madeFor = address != nullptr ? address : "(null)";
    if (g_madeFor == "none") return nullptr;
    if (g_madeFor == "plain") return std::make_unique<PlainTransport>();
    return std::make_unique<FakeTransport>();
}

}  // namespace zv::comm

namespace {

struct HookHandle {
    void *handle;
    explicit HookHandle(const char *address) : handle(zrioCreate(address)) {}
    // Also runs when creation gave null, so zrioDestroy has to accept that.
    ~HookHandle() { zrioDestroy(handle); }
    // Valid only for handles whose address made MakeTransport return a FakeTransport, so not for
    // "plain" or "none". The cast takes the handle to be the transport object itself, with no
    // wrapper around it.
    FakeTransport &fake() { return *static_cast<FakeTransport *>(handle); }
};

TEST(TransportHook, EachNameReachesTheTransportTheHandleIs) {
    HookHandle h("usb://SIM/Model");
    ASSERT_NE(h.handle, nullptr);
    EXPECT_EQ(g_madeFor, "usb://SIM/Model");
    FakeTransport &t = h.fake();
    // Replies are used up in order. The five characters of the first serve two reads, "rep" and
    // then "ly", and only the third read reaches the time-out.
    t.replies.push_back({0, "reply"});
    t.replies.push_back({ZRIO_TIMED_OUT});

    void *information = nullptr;
    EXPECT_EQ(zrioOpen(h.handle, ZRIO_CHANNEL_RESOURCE_FLAGGED, 0, &information, 1000), 0);
    int32_t length = 4;
    EXPECT_EQ(zrioWrite(h.handle, ZRIO_CHANNEL_CONTROL, "ping", &length, 100), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(t.written, "ping");
    char buffer[8] = {};
    // The count works both ways: it goes in as the room in the buffer and comes back as the number
    // of bytes read.
    length = 3;
    EXPECT_EQ(zrioRead(h.handle, ZRIO_CHANNEL_CONTROL, buffer, &length, 100), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "rep");
    // Eight bytes are offered but two come back, as a read ends with the reply it is taking from.
    length = 8;
    EXPECT_EQ(zrioRead(h.handle, ZRIO_CHANNEL_CONTROL, buffer, &length, 100), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "ly");
    length = 8;
    // The transport's own results come back as they are.
    EXPECT_EQ(zrioRead(h.handle, ZRIO_CHANNEL_CONTROL, buffer, &length, 100), ZRIO_TIMED_OUT);
    // An arbitrary value that the hook has to hand back unchanged instead of turning it into 0 or
    // -1.
    t.closeResult = 4101;
    EXPECT_EQ(zrioClose(h.handle, ZRIO_CHANNEL_PRINT), 4101);

    const std::vector<std::string> names = {"open", "write", "read", "read", "read", "close"};
    // A fatal check, because the lines below index the list by position and would run past its end
    // if a call were missing.
    ASSERT_EQ(t.calls.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(t.calls[i].name, names[i]) << i;
    EXPECT_EQ(t.calls[0].channel, ZRIO_CHANNEL_RESOURCE_FLAGGED);
    EXPECT_EQ(t.calls[0].timeout, 1000);
    // The first read is call 2, after open and write. It was offered 3 bytes, which shows that the
    // caller's count reached the transport.
    EXPECT_EQ(t.calls[2].offered, 3);
    EXPECT_EQ(t.calls[5].channel, ZRIO_CHANNEL_PRINT);
}

TEST(TransportHook, ArgumentsNoTransportCouldUseAreRefusedBeforeItIsAsked) {
    HookHandle h("usb://SIM/Model");
    ASSERT_NE(h.handle, nullptr);
    char buffer[4] = {};
    void *block = nullptr;
    int32_t length = 4;
    int32_t negative = -1;
    struct Case {
        const char *name;
        int result;
    };
    // The calls are made while this array is being filled, so by the time the loop starts all of
    // them have run and only their results are compared.
    const Case cases[] = {
        {"open without a handle", zrioOpen(nullptr, 1, 0, &block, 10)},
        {"read without a handle", zrioRead(nullptr, 1, buffer, &length, 10)},
        {"read without a buffer", zrioRead(h.handle, 1, nullptr, &length, 10)},
        {"read without a count", zrioRead(h.handle, 1, buffer, nullptr, 10)},
        {"read of a negative count", zrioRead(h.handle, 1, buffer, &negative, 10)},
        {"write without a handle", zrioWrite(nullptr, 1, buffer, &length, 10)},
        {"write without bytes", zrioWrite(h.handle, 1, nullptr, &length, 10)},
        {"write without a count", zrioWrite(h.handle, 1, buffer, nullptr, 10)},
        {"write of a negative count", zrioWrite(h.handle, 1, buffer, &negative, 10)},
        {"event read without a count", zrioEventRead(h.handle, 1, &block, nullptr, 0)},
        {"event read without a block", zrioEventRead(h.handle, 1, nullptr, &length, 0)},
        {"close without a handle", zrioClose(nullptr, 1)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, -1) << c.name;
    // The transport recorded no call, so each refusal happened in the hook. The two counts below
    // are unchanged as well, which means a refused call does not report a length of 0.
    EXPECT_TRUE(h.fake().calls.empty());
    EXPECT_EQ(length, 4);
    EXPECT_EQ(negative, -1);
}

TEST(TransportHook, NoTransportMeansNoHandleAndTheDefaultsCarryNoEvents) {
    // When MakeTransport returns null, the caller gets a null handle, and destroying that is
    // allowed.
    EXPECT_EQ(zrioCreate("none"), nullptr);
    zrioDestroy(nullptr);

    HookHandle plain("plain");
    ASSERT_NE(plain.handle, nullptr);
    // The caller's block stays its own; the count says no event is there.
    void *ours = std::malloc(16);
    // A second pointer to the same memory is passed in, so the test would notice if the call
    // replaced it, and ours remains valid for the free.
    void *block = ours;
    int32_t length = 16;
    EXPECT_EQ(zrioEventRead(plain.handle, ZRIO_CHANNEL_CONTROL, &block, &length, 0), 0);
    // The count drops from 16 to 0 while the call itself returns 0, so only the count tells a
    // caller that there is no event.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(block, ours);
    std::free(ours);
    EXPECT_EQ(zrioClose(plain.handle, ZRIO_CHANNEL_CONTROL), 0);
}

}  // namespace
