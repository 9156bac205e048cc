// The simulated printer loaded as a transport library by the hook's names, as a protocol client
// loads a transport, with the device address naming its state file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/library.h"
#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace {

// Runs one whole session in the order the hook expects: create a handle, open a channel, write a
// request, read its reply, poll for an event, close, destroy. The ASSERT checks guard steps that
// later calls depend on, while EXPECT lets the remaining steps run.
TEST(ZrioLibrary, AnEchoThroughTheLoadedHook) {
    zv::test::TempDir dir("zvsim-zrio");
    // Scripts the echo answer: the text yes followed by one zero byte, which the reply check
    // expects back as y, e, s, 0.
    zv::test::writeFile(dir.file("state"), "echo-answer text:yes u8:0\n");
    zv::base::Library lib = zv::base::Library::Open(ZV_ZRIO_LIBRARY);
    ASSERT_TRUE(lib) << zv::base::Library::LastError();
    void *(*create)(const char *) = nullptr;
    int (*open)(void *, int, int, void **, int) = nullptr;
    int (*write)(void *, int, const void *, int32_t *, int) = nullptr;
    int (*read)(void *, int, void *, int32_t *, int) = nullptr;
    int (*event_read)(void *, int, void **, int32_t *, int) = nullptr;
    int (*close)(void *, int) = nullptr;
    void (*destroy)(void *) = nullptr;
    // Every pointer must be bound before the first call, as the && chain stops at the first
    // missing name and leaves the later ones null.
    ASSERT_TRUE(lib.Bind("zrioCreate", create) && lib.Bind("zrioOpen", open) &&
                lib.Bind("zrioWrite", write) && lib.Bind("zrioRead", read) &&
                lib.Bind("zrioEventRead", event_read) && lib.Bind("zrioClose", close) &&
                lib.Bind("zrioDestroy", destroy));

    EXPECT_EQ(create("net:printer"), nullptr) << "only sim: addresses name a printer";
    void *h = create(("sim:" + dir.file("state")).c_str());
    ASSERT_NE(h, nullptr);
    // A non-null start value proves that open itself stores null here.
    void *info = reinterpret_cast<void *>(1);
    ASSERT_EQ(open(h, 1, 0, &info, 1000), 0);
    EXPECT_EQ(info, nullptr);
    const zvsimtest::Bytes echo = zvsimtest::packet(1, zvsimtest::text("capability"));
    int32_t length = static_cast<int32_t>(echo.size());
    ASSERT_EQ(write(h, 1, echo.data(), &length, 100), 0);
    uint8_t reply[64];
    // The length goes in as the buffer's capacity and comes back as the bytes read, which bounds
    // the span parsed below.
    length = sizeof(reply);
    ASSERT_EQ(read(h, 1, reply, &length, 100), 0);
    const auto r = zvjobdump::read_control_packet(std::span(reply, static_cast<size_t>(length)),
                                                  zvjobdump::Direction::reply);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.packet.find("answer")->bytes, (zvsimtest::Bytes{'y', 'e', 's', 0}));
    void *event = nullptr;
    // Starts above zero so that the zero checked below must come from event_read: no event is
    // pending, yet the call succeeds.
    length = 4096;
    EXPECT_EQ(event_read(h, 1, &event, &length, 0), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(close(h, 1), 0);
    destroy(h);
}

}  // namespace
