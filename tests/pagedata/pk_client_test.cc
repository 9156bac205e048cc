// The client's fallback, which needs no program: attribute parsing, page information from the
// attributes, and page data gathered into large writes to the output.
#include "pagedata/pk_client.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkmodule/option_list.h"

namespace {

// Drives a client built directly in memory through three paths: text to option list, option list
// to page record, and page bytes to a descriptor. The client carries the state between calls:
// attribute calls add to its list, page information reads that list, and sent bytes wait in its
// buffer until a flush, a page change, the end of output, an overflow or release pushes them out.
// The tests look at the list, the record and the size and contents of the output to see when and
// in what order this happens.
struct ClientDeleter {
    void operator()(ZvpkClient *client) const { zvpkDestroy(client); }
};
using ClientPtr = std::unique_ptr<ZvpkClient, ClientDeleter>;

// Building the client with new instead of zvpkNew means that no program is probed or started. The
// default descriptor of -1 suits tests that parse attributes or expect requests to fail, since no
// page data is written there.
ClientPtr zFallbackClient(int outputFd = -1) {
    ClientPtr client(new ZvpkClient);
    client->outputFd = outputFd;
    return client;
}

struct Entry {
    std::string value;
    // 0 for an item that followed "ps:", 1 for one that followed "updf:". A page name derived from
    // a media name keeps the 1.
    int kind;
    bool operator==(const Entry &) const = default;
};

// Copies the list into a map so that a case can be compared whole, whatever order the nodes are
// in. If two nodes had the same key, the one further down the list would win here.
std::map<std::string, Entry> zEntries(const OptionList *list) {
    std::map<std::string, Entry> entries;
    for (const OptionList *node = list; node != nullptr; node = node->next) {
        entries[node->key] = {node->value, node->kind};
    }
    return entries;
}

// A prefix holds until the next one, and an item's key runs up to the next "=" even across a ";".
// So "broken;C=3" gives the key "broken;C", while "tail", with no "=" after it, adds nothing.
// Spaces before a key and after "=" are dropped: " B= 2" becomes B with value 2. A MediaSize under
// "updf:" turns into a PageSize or disappears if no page name fits; under "ps:" it stays an
// ordinary option.
TEST(PkClientFallback, AttributeTextsBecomeOptionsWithPageNamesFromMediaNames) {
    struct Case {
        const char *text;
        std::map<std::string, Entry> expected;
    };
    const Case cases[] = {
        {"ps:A=1; B= 2;updf:MediaSize=iso_a4_210x297mm;MediaPageRotation=landscape;",
         {{"A", {"1", 0}},
          {"B", {"2", 0}},
          {"PageSize", {"A4", 1}},
          {"Orientation", {"landscape", 1}}}},
        {"updf:MediaSize=custom_sra3_450x320mm", {{"PageSize", {"SRA3", 1}}}},
        {"updf:MediaSize=custom_x_12x18in", {}},     // 305 x 457 mm: no custom row
        {"updf:MediaSize=custom_x_450x320mmx", {}},  // unit must end the name
        {"updf:MediaSize=custom_x_450x320", {}},
        {"updf:MediaSize=custom_x_4503x", {}},
        {"updf:MediaSize=custom_x_99999999999999999999x320mm", {}},
        {"updf:MediaSize=na_arch-b_12x18in", {{"PageSize", {"12x18", 1}}}},
        {"updf:MediaSize=custom_x_162x114mm", {{"PageSize", {"jenv_you2", 1}}}},
        // Names the packet module knows but the fallback does not.
        {"updf:MediaSize=jpn_you_chou3_120x235mm", {}},
        {"updf:MediaSize=custom_x_127x76mm", {}},
        {"updf:MediaSize=x_450x320mm", {}},  // not a custom name
        {"updf:Other=x;ps:MediaSize=iso_a4_210x297mm",
         {{"Other", {"x", 1}}, {"MediaSize", {"iso_a4_210x297mm", 0}}}},
        {"ps:K=1;K=2;", {{"K", {"2", 0}}}},  // a repeated key keeps its last value
        {"ps:A=1;broken;C=3", {{"A", {"1", 0}}, {"broken;C", {"3", 0}}}},
        {"ps:A=1;tail", {{"A", {"1", 0}}}},  // an item without "=" ends the text
        {"", {}},
    };
    for (const Case &c : cases) {
        // A fresh client per case, because attribute calls add to the list already there and one
        // case would leak into the next.
        ClientPtr client = zFallbackClient();
        EXPECT_EQ(zvpkSetJobAttr(client.get(), c.text), 0) << c.text;
        EXPECT_EQ(zEntries(client->options), c.expected) << c.text;
    }
    ClientPtr client = zFallbackClient();
    // A null text fails and adds no option: the comparison below finds just D and P, which also
    // shows that document and page attributes share the job's list.
    EXPECT_EQ(zvpkSetJobAttr(client.get(), nullptr), -1);
    EXPECT_EQ(zvpkSetDocAttr(client.get(), "ps:D=1"), 0);
    EXPECT_EQ(zvpkSetPageAttr(client.get(), "ps:P=2"), 0);
    EXPECT_EQ(zEntries(client->options),
              (std::map<std::string, Entry>{{"D", {"1", 0}}, {"P", {"2", 0}}}));
}

// Each case lists the whole record, so defaults are checked along with the values set. The binding
// shift is held between 0 and a maximum of 30 unless ZVMaxGutter gives another: 45 becomes 30 by
// default, stays 45 under a maximum of 50 and becomes 40 under a maximum of 40.
TEST(PkClientFallback, PageInformationComesFromTheAttributes) {
    struct Case {
        const char *text;
        std::vector<std::string> fields;  // in record order
    };
    // One character more than the page name field can hold with its closing zero, so 63 must come
    // back.
    const std::string long64(64, 'x');
    const std::string cut63(63, 'x');
    // Kept in a named string because the case stores just the pointer from c_str(), which must
    // stay valid through the loop.
    const std::string longPage = "ps:PageSize=" + long64;
    const Case cases[] = {
        {"", {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"ps:PageSize=A3;Resolution=1200;ZVColorMode=mono;Duplex=DuplexTumble;BindEdge=Top;"
         "ZVBindEdgeShift=12;updf:MediaPageRotation=landscape",
         {"A3", "landscape", "1200", "gray", "", "", "Top", "12", "True"}},
        {"ps:ZVColorMode=Color;Duplex=None;ZVBindEdgeShift=45",
         {"A4", "portrait", "600", "color", "", "", "Left", "30", "False"}},
        {"ps:ZVBindEdgeShift=-5;Duplex=False",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"ps:ZVBindEdgeShift=45;ZVMaxGutter=50",
         {"A4", "portrait", "600", "gray", "", "", "Left", "45", "False"}},
        {"ps:ZVBindEdgeShift=45;ZVMaxGutter=40",
         {"A4", "portrait", "600", "gray", "", "", "Left", "40", "False"}},
        // Media type and toner saving only with their model-method bits; media type only for
        // the automatic and manual slots.
        {"ps:ZVModelMethod=3;InputSlot=manual;MediaType=HEAVY;ZVTonerSaving=On",
         {"A4", "portrait", "600", "gray", "HEAVY", "On", "Left", "0", "False"}},
        {"ps:ZVModelMethod=3;InputSlot=Cas1;MediaType=HEAVY;ZVTonerSaving=On",
         {"A4", "portrait", "600", "gray", "", "On", "Left", "0", "False"}},
        {"ps:ZVModelMethod=0;InputSlot=Auto;MediaType=HEAVY;ZVTonerSaving=On",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {longPage.c_str(), {cut63, "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        // The program's rule: "None" and "False" in any case are simplex; the shift is read as a
        // number of millimetres, fractions included.
        {"ps:Duplex=none", {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"ps:Duplex=FALSE", {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
        {"ps:ZVBindEdgeShift=30.5",
         {"A4", "portrait", "600", "gray", "", "", "Left", "30", "False"}},
        {"ps:ZVBindEdgeShift=12.5",
         {"A4", "portrait", "600", "gray", "", "", "Left", "12.5", "False"}},
        {"ps:ZVBindEdgeShift=-0.5",
         {"A4", "portrait", "600", "gray", "", "", "Left", "0", "False"}},
    };
    for (const Case &c : cases) {
        ClientPtr client = zFallbackClient();
        ASSERT_EQ(zvpkSetJobAttr(client.get(), c.text), 0);
        PageInfoRecord info{};
        ASSERT_EQ(zvpkGetPageInfo(client.get(), &info), 0);
        const std::vector<std::string> fields = {
            info.page_name,  info.page_orient,     info.resolution,
            info.color_mode, info.media_type,      info.toner_save,
            info.bind_edge,  info.bind_edge_shift, info.duplex};
        EXPECT_EQ(fields, c.fields) << c.text;
    }
    // The temporary client lives until the end of the full expression, so its pointer is valid
    // during the call.
    EXPECT_EQ(zvpkGetPageInfo(zFallbackClient().get(), nullptr), -1);
}

TEST(PkClientFallback, PageDataIsGatheredIntoLargeWritesInOrderAndRequestsToTheProgramFail) {
    // An in-memory file lets fstat show how much has been written so far, and leaves no path to
    // remove.
    const int out = memfd_create("fallback-output", MFD_CLOEXEC);
    ASSERT_GE(out, 0);
    auto written = [out] {
        struct stat st {};
        fstat(out, &st);
        return static_cast<std::size_t>(st.st_size);
    };
    ClientPtr client = zFallbackClient(out);
    std::vector<std::uint8_t> expected;
    // Records the bytes as expected output before sending them. Each call uses its own seed, so
    // pieces written in the wrong order would not match: seed 1 gives 1, 8, 15 and so on, wrapping
    // at 256.
    auto send = [&](std::size_t count, std::uint8_t seed) {
        std::vector<std::uint8_t> data(count);
        for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
        expected.insert(expected.end(), data.begin(), data.end());
        return zvpkSendData(client.get(), data);
    };
    EXPECT_EQ(zvpkStartOutput(client.get()), 0);
    EXPECT_EQ(send(5, 1), 0);
    EXPECT_EQ(written(), 0u);  // gathered
    EXPECT_EQ(zvpkFlushSendData(client.get()), 0);
    EXPECT_EQ(written(), 5u);
    // Small pieces fill a chunk; the piece that would overflow it writes the chunk first.
    EXPECT_EQ(send(kZvpkGatherSize - 10, 2), 0);
    EXPECT_EQ(written(), 5u);
    // With the chunk 10 bytes short of full, 20 more do not fit. The gathered bytes go out and the
    // 20 stay behind, hence the total of 5 plus the chunk size less 10.
    EXPECT_EQ(send(20, 3), 0);
    EXPECT_EQ(written(), 5u + kZvpkGatherSize - 10);
    // A piece larger than a chunk goes straight out, after what was gathered before it.
    EXPECT_EQ(send(kZvpkGatherSize + 3, 4), 0);
    EXPECT_EQ(written(), expected.size());
    EXPECT_EQ(send(100, 5), 0);
    EXPECT_EQ(zvpkNextPage(client.get()), 0);  // a new page writes the last one's rest
    EXPECT_EQ(written(), expected.size());
    // Nothing is gathered now, yet the page still counts, which brings the counter to 2.
    EXPECT_EQ(zvpkNextPage(client.get()), 0);
    EXPECT_EQ(client->pageCounter, 2);
    EXPECT_EQ(send(7, 6), 0);
    EXPECT_EQ(zvpkEndOutput(client.get()), 0);
    // Data is still accepted after the end of output and waits in the buffer like any other.
    EXPECT_EQ(send(9, 7), 0);
    client.reset();  // releasing the client writes what it still held
    std::vector<std::uint8_t> got(expected.size());
    // Reading at offset 0 ignores the file position, which the writes left at the end. It also
    // needs the descriptor to be open still, so releasing the client must not close it.
    ASSERT_EQ(pread(out, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, expected);
    // The read above stops at the expected length; this catches surplus bytes after it.
    EXPECT_EQ(written(), expected.size());
    close(out);

    client = zFallbackClient(-1);
    char key[] = "K", value[] = "V";
    OptionlistEntry option{key, value, nullptr};
    zvpipe::RegistrationGaps gaps{};
    EXPECT_EQ(zvpkGetCalibData(client.get(), &option), -1);
    EXPECT_EQ(zvpkGetDigregData(client.get(), &gaps), -1);
    EXPECT_EQ(zvpkSetTime(client.get()), -1);
    EXPECT_EQ(zvpkSendData(nullptr, expected), -1);
}

// Five bytes are gathered successfully before the reader goes away, so the error first appears in
// the call that has to write them.
TEST(PkClientFallback, AFailedOutputWriteFailsTheCallThatWritesAndEveryLaterOne) {
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> large(kZvpkGatherSize, 9);
    struct Case {
        const char *name;
        std::function<int(ZvpkClient *)> writes;
    };
    const Case cases[] = {
        {"flush", [](ZvpkClient *c) { return zvpkFlushSendData(c); }},
        {"next page", [](ZvpkClient *c) { return zvpkNextPage(c); }},
        {"end of output", [](ZvpkClient *c) { return zvpkEndOutput(c); }},
        {"large piece", [&](ZvpkClient *c) { return zvpkSendData(c, large); }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        ClientPtr client = zFallbackClient(out[1]);
        EXPECT_EQ(zvpkSendData(client.get(), data), 0);
        // A reader that went away is a failed write, not a SIGPIPE for the host.
        close(out[0]);
        EXPECT_EQ(test.writes(client.get()), -1);
        // These five bytes would fit in the buffer without a write, so the -1 shows that the
        // client remembers the earlier failure.
        EXPECT_EQ(zvpkSendData(client.get(), data), -1);
        EXPECT_EQ(zvpkFlushSendData(client.get()), -1);
        EXPECT_EQ(zvpkEndOutput(client.get()), -1);
        // Released before the descriptor is closed, since releasing a client can write to its
        // output.
        client.reset();
        close(out[1]);
    }
}

}  // namespace
