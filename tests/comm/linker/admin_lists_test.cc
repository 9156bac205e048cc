// The list handlers over an in-memory administrative table: what each writes from the plug-in's
// answers, read back with xml.etree, and that every block the plug-in handed out is freed (the
// leak checker of the sanitizer build watches the latter).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comm/device/bidi_common.h"
#include "comm/linker/admin_ctrl.h"
#include "comm/linker/admin_lists.h"
#include "comm/ordo/ordo_list_handle.h"
#include "comm/ordo/ordo_media.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/device/xml_readback.h"
#include "tests/comm/linker/in_memory_admin.h"

namespace {

using zv::test::EtreeLines;

// What the fake plug-in answers; reset by each test.
struct Fake {
    // Returned by the list entries of the table: 0 for success, 9 for a protocol status that still
    // counts as success, 4107 for a transport failure.
    int32_t listResult = 0;
    std::vector<ordoInputTrayInfo> trays;
    // Matched to trays by index; it may be shorter, and trays past its end get no brand.
    std::vector<std::string> trayBrands;  // brand names of the trays, "" for none
    std::vector<ordoOutputBinInfo> bins;
    std::vector<ordoFinisherInfo> units;
    // 0 gives the detailed finishing list, 9 makes the handler fall back to the plain one, and 5
    // ends its walk.
    int32_t finishingList2Result = 0;
    // Bit set for the plain finishing list, read in the fallback: 1 is staple, 4 is punch and 8 is
    // folding.
    uint32_t plainKinds = 0;
    uint8_t path = 0, secondPath = 0;
    // brandForm decides where the name and parameters go in the library record: 1 puts them in
    // separately allocated blocks, other values in the record's own arrays.
    struct Medium {
        int32_t brandForm;
        uint32_t id;
        std::string name;
        std::vector<uint8_t> params;
    };
    std::vector<Medium> media;
    // Written by the fake instead of read by it: the mask the handler derived from the requested
    // level.
    uint32_t mediumLevelMask = 0;
    std::vector<uint32_t> profileHandles;
    // Kept apart from the size of profileHandles so that a test can report more handles than the
    // list holds.
    uint16_t profileCount = 0;
    std::string profileName;
    // Makes the name take up the full 65536 bytes without a terminator.
    bool profileNameFillsBuffer = false;
    uint8_t profileUse = 0;
    std::vector<uint32_t> faxLines;
    int32_t faxIdentifierResult = 0;
    std::vector<uint32_t> modeCalls;
    // Counts the questions for communication modes, so a test can tell that just one of its lines
    // led to one.
    int faxModeCalls = 0;
};
// The table holds plain function pointers, so the lambdas below cannot capture a fixture; this
// global is how they reach the test's settings.
Fake g;

// Starts from an all-null table, so an entry not assigned here is missing, just as in a plug-in
// without it.
AdminFunctionTable FakeTable() {
    AdminFunctionTable t{};
    t.getInputTrayList = [](CommContext *, McdHandle list, int *count) -> int32_t {
        // Works on a copy, because the brand blocks made below are handed to the receiver. The
        // records in g stay without those pointers, and a second call allocates new blocks instead
        // of giving out freed ones.
        std::vector<ordoInputTrayInfo> records = g.trays;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The two branches differ in type, so the result is a temporary string, which the
            // reference keeps alive for this pass.
            const std::string &brand = g.trayBrands.size() > i ? g.trayBrands[i] : "";
            if (brand.empty()) continue;
            // The block has exactly the size of the name and no terminator, so a reader must go by
            // brandNameLength; one byte further is out of bounds.
            records[i].brandName = static_cast<uint8_t *>(std::malloc(brand.size()));
            std::memcpy(records[i].brandName, brand.data(), brand.size());
            records[i].brandNameLength = uint16_t(brand.size());
        }
        zv::ordo::store_list<ordoInputTrayInfo>(list, records);
        *count = int(records.size());
        // The records are stored whatever the result is, which lets a test with status 9 expect
        // the list to be written all the same.
        return g.listResult;
    };
    t.getInputTrayInfo = [](CommContext *, McdHandle list, int index,
                            ordoInputTrayInfo *info) -> int32_t {
        // The caller must fill in recordSize before asking; a handler that skips this gets -50 and
        // no record.
        if (info->recordSize != sizeof *info) return -50;
        // An index with no record behind it gives 2 instead of 0.
        return zv::ordo::indexed_record(list, index, *info) ? 0 : 2;
    };
    t.getOutputBinList = [](CommContext *, McdHandle list, int *count) -> int32_t {
        // Bins are stored straight from g, since this fake hangs no allocated block on them.
        zv::ordo::store_list<ordoOutputBinInfo>(list, g.bins);
        *count = int(g.bins.size());
        return g.listResult;
    };
    t.getOutputBinInfo = [](CommContext *, McdHandle list, int index,
                            ordoOutputBinInfo *info) -> int32_t {
        // The same precondition as for trays: the size has to be set before the call.
        if (info->recordSize != sizeof *info) return -50;
        return zv::ordo::indexed_record(list, index, *info) ? 0 : 2;
    };
    // The array is one block that passes to the caller. The extra byte keeps the size above zero,
    // because malloc of zero bytes may return null.
    t.getFinisherInfo2 = [](CommContext *, uint32_t *count, ordoFinisherInfo **units) -> int32_t {
        *count = uint32_t(g.units.size());
        *units = static_cast<ordoFinisherInfo *>(std::malloc(g.units.size() * sizeof **units + 1));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!g.units.empty()) std::memcpy(*units, g.units.data(), g.units.size() * sizeof **units);
        return g.listResult;
    };
    t.getFinishingList2 = [](CommContext *, uint8_t, uint32_t *kinds, uint32_t *staple, uint32_t *,
                             uint32_t *, uint32_t *folding, uint32_t *, uint32_t *) -> int32_t {
        // The outputs are written on success alone. The kinds 1 | 8 stand for staple and folding;
        // staple detail 2 is expected as "stapleless_stitching" and folding detail 8 as
        // "folding_middle".
        if (g.finishingList2Result == 0) {
            *kinds = 1 | 8;
            *staple = 2;
            *folding = 8;
        }
        return g.finishingList2Result;
    };
    // Gives kinds without any detail bits, so the detail names of the fallback reply have to come
    // from elsewhere in the handler.
    t.getFinishingList = [](CommContext *, uint32_t *kinds) -> int32_t {
        *kinds = g.plainKinds;
        return 0;
    };
    // The middle output is left unwritten; the handler gets just the two paths from here.
    t.getFinisherPathInfo = [](CommContext *, uint8_t *path, uint8_t *,
                               uint8_t *secondPath) -> int32_t {
        *path = g.path;
        *secondPath = g.secondPath;
        return 0;
    };
    t.getMediumLibrary = [](CommContext *, ordoMediumLibrary **entries, uint32_t mask,
                            uint32_t *count) -> int32_t {
        // Noted before anything else, so the mask can be checked whatever result the test has set.
        g.mediumLevelMask = mask;
        // Zeroed memory leaves the pointers of the inline form null. The additional entry keeps
        // the block from having size zero when there are no media.
        auto *out =
            static_cast<ordoMediumLibrary *>(std::calloc(g.media.size() + 1, sizeof **entries));
        for (std::size_t i = 0; i < g.media.size(); ++i) {
            const Fake::Medium &m = g.media[i];
            ordoMediumLibrary &e = out[i];
            e.brandForm = m.brandForm;
            e.mediumId = m.id;
            // In this form one entry owns three blocks: name, engine parameters and extra
            // parameters. The receiver has to free each of them and then the array itself.
            if (m.brandForm == 1) {
                e.brandName = static_cast<uint8_t *>(std::malloc(m.name.size() + 1));
                std::memcpy(e.brandName, m.name.data(), m.name.size());
                e.brandNameLength = uint16_t(m.name.size());
                // One byte is added so that an empty parameter list still gets a real block;
                // engineParamLength holds the true size.
                e.engineParams = static_cast<uint8_t *>(std::malloc(m.params.size() + 1));
                if (!m.params.empty())
                    std::memcpy(e.engineParams, m.params.data(), m.params.size());
                e.engineParamLength = uint16_t(m.params.size());
                // No expected reply depends on these bytes, but a receiver that forgets this block
                // leaks it.
                e.extraParams = static_cast<uint8_t *>(std::malloc(3));
                e.extraParamLength = 3;
            } else {
                // The inline form needs no freeing: the name is stored with its length in the
                // first byte, and the parameters go into typeList with a length of one byte, so at
                // most 255 of them.
                e.name[0] = uint8_t(m.name.size());
                std::memcpy(e.name + 1, m.name.data(), m.name.size());
                e.typeListLength = uint8_t(m.params.size());
                if (!m.params.empty()) std::memcpy(e.typeList, m.params.data(), m.params.size());
            }
        }
        *entries = out;
        *count = uint32_t(g.media.size());
        return g.listResult;
    };
    t.get_ProfileHandleListToBuf = [](CommContext *, McdHandle list, uint16_t *count,
                                      uint8_t) -> int32_t {
        // Four bytes per handle. The size of the list is thus the true bound, while the count
        // reported below may be larger.
        Mcd_Mem_SetHandleSize(list, int32_t(g.profileHandles.size() * 4));
        if (!g.profileHandles.empty())
            std::memcpy(list->data, g.profileHandles.data(), g.profileHandles.size() * 4);
        *count = g.profileCount;
        return g.listResult;
    };
    // The character output is the handle plus one, so entries can be told apart: handle 10 gives
    // 11 and handle 11 gives 12.
    t.get_ProfileHandleInfoFromBuf = [](CommContext *, uint32_t handle, uint8_t *character,
                                        char *name, unsigned char *groupName, uint8_t *use,
                                        uint8_t *colourSpace) -> int32_t {
        *character = uint8_t(handle + 1);
        if (g.profileNameFillsBuffer) {
            // Needs a caller's buffer of at least 65536 bytes and leaves no zero in it, so reading
            // up to a terminator would run past the end.
            std::memset(name, 'N', 65536);
        } else {
            // No terminator is written here, so the name ends where it should only if the buffer
            // was zeroed before the call.
            std::memcpy(name, g.profileName.data(), g.profileName.size());
        }
        // Unlike the name, the group name carries its length in its first byte.
        groupName[0] = uint8_t(g.profileName.size());
        std::memcpy(groupName + 1, g.profileName.data(), g.profileName.size());
        *use = g.profileUse;
        *colourSpace = 3;
        return 0;
    };
    t.getFAXComponentInstanceList = [](CommContext *, McdHandle list, int *count) -> int32_t {
        // Lines are handed over like profile handles, four bytes each, but here the count always
        // matches the size.
        Mcd_Mem_SetHandleSize(list, int32_t(g.faxLines.size() * 4));
        if (!g.faxLines.empty()) std::memcpy(list->data, g.faxLines.data(), g.faxLines.size() * 4);
        *count = int(g.faxLines.size());
        return g.listResult;
    };
    t.getFaxLineIdentifier = [](CommContext *, uint32_t line, uint8_t *identifier) -> int32_t {
        *identifier = uint8_t(line % 5);
        return g.faxIdentifierResult;
    };
    t.getFaxLineType = [](CommContext *, uint32_t, uint8_t *type) -> int32_t {
        *type = 4;
        return 0;
    };
    t.getFaxLineIdentifierSupported = [](CommContext *, uint32_t, uint8_t *support) -> int32_t {
        *support = 1;
        return 0;
    };
    // As the protocol client does: the old array is freed and a new one made.
    t.getIPFaxCommunicationMode = [](CommContext *, ModeList *modes) -> int32_t {
        ++g.faxModeCalls;
        // The caller's struct must hold null or a malloc'ed block on entry, and it owns the new
        // block afterwards.
        std::free(modes->modes);
        modes->count = 2;
        modes->modes = static_cast<uint8_t *>(std::malloc(2));
        modes->modes[0] = 1;
        modes->modes[1] = 3;
        return 0;
    };
    // The list handle stays untouched; the box comes from getFileBoxInfo, and the count of 1 is
    // what leads the handler there.
    t.getFileBoxList = [](CommContext *, uint8_t, McdHandle, int *count) -> int32_t {
        *count = 1;
        return g.listResult;
    };
    t.getFileBoxInfo = [](CommContext *, McdHandle, int index, long *number, uint32_t *handle,
                          unsigned char *name, uint32_t *, uint8_t *printFlag, uint32_t *files,
                          uint32_t *password) -> int32_t {
        // One box exists, so a second index gets the same 2 as a missing tray or bin.
        if (index > 0) return 2;
        *number = 12;
        *handle = 0x10001;
        // A length byte, then the name. The literal is split because a hex escape takes in all hex
        // digits that follow: "\x03Box" in one piece would read the B as part of the number.
        std::memcpy(name,
                    "\x03"
                    "Box",
                    4);
        *printFlag = 1;
        *files = 5;
        *password = 1;
        return 0;
    };
    t.getFormList = [](CommContext *, McdHandle, int *count) -> int32_t {
        *count = 1;
        return g.listResult;
    };
    // Answers any index with the same form, so the count of 1 has to end the walk. The seconds are
    // -3 to show that a negative number reaches the reply unchanged.
    t.getFormInfo = [](CommContext *, McdHandle, int, long *handle, uint32_t *, unsigned char *name,
                       CommFormDateTime *dateTime, uint8_t *colour) -> int32_t {
        *handle = 77;
        std::memcpy(name,
                    "\x04"
                    "Form",
                    5);
        *dateTime = {2026, 12, 18, 1, 2, -3};
        *colour = 1;
        return 0;
    };
    return t;
}

// Builds a tray record whose other fields start at zero, so the alias slots after the given ones
// are 0. Nothing checks lengths here: the name plus its length byte and the alias list must fit
// their arrays.
ordoInputTrayInfo Tray(const char *name, uint8_t number, std::initializer_list<uint8_t> alias) {
    ordoInputTrayInfo tray{};
    tray.trayName[0] = uint8_t(std::strlen(name));
    std::memcpy(tray.trayName + 1, name, std::strlen(name));
    tray.trayNumber = number;
    tray.trayType = 4;
    tray.orientation = 1;
    std::copy(alias.begin(), alias.end(), tray.alias);
    tray.capacity = 250;
    tray.mediumType = 2;
    tray.mediumColor = 3;
    tray.mediumOrientation = 1;
    tray.mediumSize = 26;
    tray.mediumWidth = 2100;
    tray.mediumHeight = 2970;
    tray.mediumLinger = 1;
    std::memcpy(tray.mediumName, "\x04\x95\x81\x92\xca", 5);  // two paper-name characters
    tray.mediumLibId = 55;
    // Used as the library name as long as the record carries no brand name of its own; split after
    // the length byte because the B is a hex digit.
    std::memcpy(tray.mediumLibName,
                "\x04"
                "Best",
                5);
    return tray;
}

class AdminLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Global state outlives a test, so the settings and counters of the previous one are
        // cleared first.
        g = Fake{};
        // The library has to be in the folder before Use makes a record from the folder's path.
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        Use("ja");
        // A fresh table for each test, so an entry that one test sets to null is back for the
        // next.
        table_ = FakeTable();
        context_.adminTable = &table_;
        context_.bidiRec = &link_;
    }
    void TearDown() override { zv::comm::FreeBidiCommonRec(link_.common); }
    // Replaces the common record for another locale, freeing the one before it. On the first call
    // the member is still null from its initialiser.
    void Use(const char *locale) {
        zv::comm::FreeBidiCommonRec(link_.common);
        link_.common = zv::comm::NewBidiCommonRec("usb://V/M", folder_.Path().c_str(), locale);
        // A fatal assertion needs a function that returns void, and it leaves only this function
        // when it fails, not the caller.
        ASSERT_NE(link_.common, nullptr);
    }

    // The handler's result and its reply read back ("<none>" when it made none).
    std::pair<int32_t, std::string> Run(CommRequestHandler handler,
                                        const std::string &request = "") {
        // A null text after the call means that the handler made no reply, which the tests tell
        // apart from an empty document.
        char *text = nullptr;
        int32_t length = -7;
        // An empty request is passed as a null pointer with length 0, not as an empty text.
        const int32_t result = handler(&context_, request.empty() ? nullptr : request.c_str(),
                                       int32_t(request.size()), &text, &length);
        if (text == nullptr) return {result, "<none>"};
        // Copies exactly the reported length and then frees the reply, so a wrong length shows up
        // when the document is read.
        std::string doc(text, std::size_t(length));
        std::free(text);
        return {result, EtreeLines(doc)};
    }

    zv::test::TempDriverFolder folder_;
    AdminFunctionTable table_{};
    CommBidiRec link_{};
    CommContext context_{};
};

// Expected lines for the tray built as Tray("Tray1", 1, {7}). The index 0 is part of each line, so
// it fits the first entry of a list and no other.
const std::string kTray7 =
    "/list#0 dict index=0\n"
    "/list#0/name string \"Tray1\"\n"
    "/list#0/number long 1\n"
    "/list#0/type long 4\n"
    "/list#0/orientation long 1\n"
    "/list#0/alias array\n"
    "/list#0/alias[0] long 7\n"
    "/list#0/capacity long 250\n"
    "/list#0/medium_type long 2\n"
    "/list#0/medium_color long 3\n"
    "/list#0/medium_orientation long 1\n"
    "/list#0/medium_size long 26\n"
    "/list#0/medium_size_width long 2100\n"
    "/list#0/medium_size_height long 2970\n"
    "/list#0/medium_linger long 1\n"
    "/list#0/medium_name string \"\\u666e\\u901a\"\n"
    "/list#0/medium_lib_id long 55\n"
    "/list#0/medium_lib_name string \"Best\"\n";

TEST_F(AdminLists, TraysWriteEveryKeyInOrderWithTheirAliasesAndLibraryNames) {
    // Three alias shapes: a value followed by zeros, none at all, and zeros between values. Zero
    // slots are skipped and the rest close up, so {0, 9, 0, 4} is written as 9 at index 0 and 4 at
    // index 1.
    g.trays = {Tray("Tray1", 1, {7, 0, 0}), Tray("Tray2", 2, {}), Tray("Tray3", 3, {0, 9, 0, 4})};
    // With this form the library name comes from the brand block, so the "Best" of the record must
    // not appear for this tray.
    g.trays[1].brandForm = 1;
    g.trayBrands = {"",
                    "\x83\x65"
                    "Brand",
                    ""};  // a locale (Shift JIS) brand name, freed by the list
    const auto [result, lines] = Run(ctrl_get_tray_list);
    EXPECT_EQ(result, 0);
    // The first tray is compared in full; for the others it is enough to look for the parts that
    // differ.
    EXPECT_EQ(lines.substr(0, kTray7.size()), kTray7);
    // A tray without aliases still has the key, with an empty array directly followed by the
    // capacity.
    EXPECT_NE(lines.find("/list#1/alias array\n/list#1/capacity"), std::string::npos) << lines;
    EXPECT_NE(lines.find("/list#1/medium_lib_name string \"\\u30c6Brand\""), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("/list#2/alias[0] long 9\n/list#2/alias[1] long 4\n/list#2/capacity"),
              std::string::npos)
        << lines;
}

TEST_F(AdminLists, ListCallFailuresByKind) {
    g.trays = {Tray("Tray1", 1, {7})};
    // A protocol status clears to success: the list as far as it goes.
    g.listResult = 9;
    EXPECT_EQ(Run(ctrl_get_tray_list), std::make_pair(0, kTray7));
    // A transport failure fails the request without a reply, so the caller keeps its cache.
    struct {
        CommRequestHandler handler;
    } handlers[] = {{ctrl_get_tray_list},    {ctrl_get_bin_list},  {ctrl_get_finisher_list},
                    {ctrl_get_filebox_list}, {ctrl_get_form_list}, {ctrl_get_profile_list},
                    {ctrl_get_fax_line_list}};
    g.listResult = 4107;
    for (const auto &h : handlers)
        EXPECT_EQ(Run(h.handler), std::make_pair(4107, std::string("<none>")));
    // Run apart from the loop, because this handler needs a request with a level before it can
    // list anything.
    EXPECT_EQ(Run(ctrl_get_medium_lib_list, "<dict><long key=\"level\">1</long></dict>"),
              std::make_pair(4107, std::string("<none>")));
    // A plug-in without the entry.
    g.listResult = 0;
    // A missing entry gives -1, a failure of its own kind next to the status and transport results
    // above.
    table_.getInputTrayList = nullptr;
    EXPECT_EQ(Run(ctrl_get_tray_list).first, -1);
}

TEST_F(AdminLists, CommonFrameRefusesMissingContextRecordOrReply) {
    int32_t length = 0;
    // All eight handlers go through the same three refusals.
    for (CommRequestHandler h :
         {ctrl_get_tray_list, ctrl_get_bin_list, ctrl_get_finisher_list, ctrl_get_medium_lib_list,
          ctrl_get_filebox_list, ctrl_get_form_list, ctrl_get_profile_list,
          ctrl_get_fax_line_list}) {
        char *text = nullptr;
        EXPECT_EQ(h(nullptr, nullptr, 0, &text, &length), -1);
        EXPECT_EQ(h(&context_, nullptr, 0, nullptr, &length), -1);
        // A record that is present but has no common part is refused like a missing context.
        CommBidiRec empty{};
        context_.bidiRec = &empty;
        EXPECT_EQ(h(&context_, nullptr, 0, &text, &length), -1);
        // Put back before the next handler, and before empty goes out of scope with the context
        // still pointing at it.
        context_.bidiRec = &link_;
        EXPECT_EQ(text, nullptr);
    }
}

TEST_F(AdminLists, BinsWriteTheirKeysWithStatusZero) {
    ordoOutputBinInfo bin{};
    std::memcpy(bin.binName, "\x03Out", 4);
    bin.binNumber = 1;
    bin.binType = 3;
    // The third slot is the only one in use, and it comes out as alias[0]: positions in the reply
    // do not mirror slots in the record.
    bin.alias[2] = 5;
    bin.capacity = 250;
    bin.linger = 1;
    g.bins = {bin};
    EXPECT_EQ(Run(ctrl_get_bin_list), std::make_pair(0, std::string("/list#0 dict index=0\n"
                                                                    "/list#0/name string \"Out\"\n"
                                                                    "/list#0/number long 1\n"
                                                                    "/list#0/type long 3\n"
                                                                    "/list#0/alias array\n"
                                                                    "/list#0/alias[0] long 5\n"
                                                                    "/list#0/capacity long 250\n"
                                                                    "/list#0/status long 0\n"
                                                                    "/list#0/linger long 1\n")));
}

// The name is stored after its length byte. The reply shows the type, name and bin number, but not
// the unit number.
ordoFinisherInfo Unit(uint8_t number, const char *name) {
    ordoFinisherInfo unit{};
    unit.unit = number;
    unit.name[0] = uint8_t(std::strlen(name));
    std::memcpy(unit.name + 1, name, std::strlen(name));
    unit.unitType = 2;
    unit.binNumber = 4;
    return unit;
}

TEST_F(AdminLists, FinishersTakeTheDetailedListOrFallBackWhenThePrinterLacksIt) {
    g.units = {Unit(1, "Fin")};
    const std::string head =
        "/list#0 dict index=0\n/list#0/type long 2\n/list#0/name string \"Fin\"\n"
        "/list#0/binnum long 4\n";
    // The detailed list answers first. Its kinds give the "func" names and its detail values the
    // "detail_func" names, in the same order.
    EXPECT_EQ(Run(ctrl_get_finisher_list),
              std::make_pair(0, head + "/list#0/func array\n/list#0/func[0] string \"staple\"\n"
                                       "/list#0/func[1] string \"folding\"\n"
                                       "/list#0/detail_func array\n"
                                       "/list#0/detail_func[0] string \"stapleless_stitching\"\n"
                                       "/list#0/detail_func[1] string \"folding_middle\"\n"));
    // With 9 the fake writes no detailed outputs, so the three kinds in the reply must come from
    // the plain list: 1 | 4 | 8 is staple, punch and folding.
    g.finishingList2Result = 9;
    g.plainKinds = 1 | 4 | 8;
    g.path = 9;
    EXPECT_EQ(Run(ctrl_get_finisher_list),
              std::make_pair(0, head + "/list#0/func array\n/list#0/func[0] string \"staple\"\n"
                                       "/list#0/func[1] string \"punch\"\n"
                                       "/list#0/func[2] string \"folding\"\n"
                                       "/list#0/detail_func array\n"
                                       "/list#0/detail_func[0] string \"staple_stitching\"\n"
                                       "/list#0/detail_func[1] string \"punching_3_holes\"\n"
                                       "/list#0/detail_func[2] string \"folding_z\"\n"));
    // A second path adds the inserter; 13 is the multiple-sheet one.
    g.plainKinds = 0;
    g.secondPath = 13;
    EXPECT_EQ(Run(ctrl_get_finisher_list),
              std::make_pair(0, head + "/list#0/func array\n/list#0/func[0] string \"inserter\"\n"
                                       "/list#0/detail_func array\n"
                                       "/list#0/detail_func[0] string "
                                       "\"inserting_multiple_sheet\"\n"));
    // Any other status of the detailed list ends the walk.
    g.finishingList2Result = 5;
    EXPECT_EQ(Run(ctrl_get_finisher_list), std::make_pair(0, std::string("\n")));
}

// Builds 16-bit values with the high byte first. Value 0 is 0x012C, which is 300, and value k is
// 100 + k, so a number in the reply tells which parameter was read. The low byte limits k to 155.
std::vector<uint8_t> Params(int count) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k) {
        bytes.push_back(uint8_t(k == 0 ? 0x01 : 0));
        bytes.push_back(uint8_t(k == 0 ? 0x2C : 100 + k));
    }
    return bytes;
}

// The keys of dictionary 0, in order, with their values.
std::vector<std::string> Keys(const std::string &lines) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // The slash after the index leaves out the line that opens the dictionary, "/list#0 dict
    // index=0".
    while ((at = lines.find("/list#0/", at)) != std::string::npos) {
        const std::size_t end = lines.find('\n', at);
        // 8 is the length of "/list#0/", so the line "/list#0/id long 300" is kept as "id long
        // 300".
        out.push_back(lines.substr(at + 8, end - at - 8));
        at = end;
    }
    return out;
}

TEST_F(AdminLists, MediumLibraryTakesParametersByTableAndReadsZeroBeyondTheBlock) {
    // The dictionary is left open so that further keys can be added; each request closes it
    // itself.
    const std::string level = "<dict><long key=\"level\">3</long>";
    g.media = {{1, 300, "\x83\x65", Params(38)}};
    auto [result, lines] = Run(ctrl_get_medium_lib_list, level + "</dict>");
    EXPECT_EQ(result, 0);
    // Level n selects bit n - 1, so level 3 asks with mask 4.
    EXPECT_EQ(g.mediumLevelMask, 4u);
    auto keys = Keys(lines);
    // The id, the name and 38 parameters. Key n therefore shows parameter n - 2.
    ASSERT_EQ(keys.size(), 40u) << lines;
    EXPECT_EQ(keys[0], "id long 300");
    EXPECT_EQ(keys[1], "name string \"\\u30c6\"");
    EXPECT_EQ(keys[2], "weight long 300");
    // Key 27 is parameter 25, and 100 + 25 is 125.
    EXPECT_EQ(keys[27], "staple long 125");
    EXPECT_EQ(keys[39], "side2_end_toner long 137");

    // The shorter table: "staple" to "fold" take P[30] on, the last five keys are left out.
    std::tie(result, lines) =
        Run(ctrl_get_medium_lib_list, level + "<long key=\"engine_param_type\">1</long></dict>");
    keys = Keys(lines);
    // The id, the name and 33 parameters.
    ASSERT_EQ(keys.size(), 35u) << lines;
    // Up to "profile" both tables agree: key 26 is parameter 24, so 124.
    EXPECT_EQ(keys[26], "profile long 124");
    // From here the shorter table jumps: key 27 reads parameter 30 instead of 25, and the eight
    // keys up to "fold" end at parameter 37, which gives 137.
    EXPECT_EQ(keys[27], "staple long 130");
    EXPECT_EQ(keys[34], "fold long 137");

    // A block shorter than the table still gives every key: the parameters are read from a
    // zero-filled buffer, so what the block does not hold is 0, and a half value is its high byte.
    const char *const allKeys[38] = {"weight",
                                     "surface",
                                     "shape",
                                     "color",
                                     "transfer",
                                     "gross",
                                     "side1_crul",
                                     "side2_crul",
                                     "pickup_air",
                                     "grain",
                                     "side1_top_regist",
                                     "side2_top_regist",
                                     "side1_side_regist",
                                     "side2_side_regist",
                                     "side1_hmag",
                                     "side1_vmag",
                                     "side2_hmag",
                                     "side2_vmag",
                                     "side2_top_auto_regist",
                                     "side1_skew",
                                     "side2_skew",
                                     "separate",
                                     "itbcln",
                                     "gutter_shift",
                                     "profile",
                                     "staple",
                                     "staple_bind",
                                     "side_regist_slope",
                                     "stack",
                                     "saddle",
                                     "saddle_fold",
                                     "punch_hole",
                                     "fold",
                                     "side2_transfer",
                                     "side1_end_toner_adj",
                                     "side2_end_toner_adj",
                                     "side1_end_toner",
                                     "side2_end_toner"};
    // Builds the full expected text of one entry. The first keyCount names of allKeys are written
    // in order, 38 for the full table and 33 for the shorter one, so a missing, added or moved key
    // makes the comparison fail.
    const auto entryLines = [&](int index, int id, const std::string &name,
                                std::map<std::string, int> values, int keyCount) {
        const std::string at = "/list#" + std::to_string(index);
        std::string out = at + " dict index=" + std::to_string(index) + "\n" + at + "/id long " +
                          std::to_string(id) + "\n" + at + "/name string \"" + name + "\"\n";
        // Indexing the map yields 0 for a key the caller did not list, so a call names just the
        // parameters that are not 0. That lookup inserts the key, which is why the map is passed
        // by value.
        for (int k = 0; k < keyCount; ++k)
            out += at + "/" + allKeys[k] + " long " + std::to_string(values[allKeys[k]]) + "\n";
        return out;
    };
    // Five bytes are two and a half values: 0x012C is 300, 0x0005 is 5, and the lone 0x07 gives
    // 0x0700, or 1792. The second medium takes the inline form, whose two bytes 0x0009 give weight
    // 9.
    g.media = {{1, 1, "A", {0x01, 0x2C, 0x00, 0x05, 0x07}}, {0, 2, "Old", {0x00, 0x09}}};
    std::tie(result, lines) = Run(ctrl_get_medium_lib_list, level + "</dict>");
    EXPECT_EQ(lines,
              entryLines(0, 1, "A", {{"weight", 300}, {"surface", 5}, {"shape", 0x0700}}, 38) +
                  entryLines(1, 2, "Old", {{"weight", 9}}, 38));
    // The shorter table: 33 keys, "staple" to "fold" read beyond the block and so 0.
    std::tie(result, lines) =
        Run(ctrl_get_medium_lib_list, level + "<long key=\"engine_param_type\">1</long></dict>");
    // "staple" reads parameter 30, at byte 60, far beyond the five bytes of the first block.
    EXPECT_EQ(lines,
              entryLines(0, 1, "A", {{"weight", 300}, {"surface", 5}, {"shape", 0x0700}}, 33) +
                  entryLines(1, 2, "Old", {{"weight", 9}}, 33));

    // Levels outside 1 to 4 (also a request without one) give an empty document.
    for (const char *request : {"<dict><long key=\"level\">0</long></dict>",
                                "<dict><long key=\"level\">5</long></dict>", "<dict></dict>"})
        EXPECT_EQ(Run(ctrl_get_medium_lib_list, request), std::make_pair(0, std::string("\n")));
    // No request to read.
    EXPECT_EQ(Run(ctrl_get_medium_lib_list).second, "<none>");
}

TEST_F(AdminLists, ProfilesOfTheLookUpTablesTakeTheLocaleEncoding) {
    g.profileHandles = {10, 11};
    g.profileCount = 2;
    g.profileName = "\x83\x65";
    g.profileUse = 241;
    EXPECT_EQ(Run(ctrl_get_profile_list).second,
              "/list#0 dict index=0\n/list#0/handle long 10\n/list#0/character long 11\n"
              "/list#0/name string \"\\u30c6\"\n/list#0/group_name string \"\\u30c6\"\n"
              "/list#0/use long 241\n/list#0/colorspace long 3\n"
              "/list#1 dict index=1\n/list#1/handle long 11\n/list#1/character long 12\n"
              "/list#1/name string \"\\u30c6\"\n/list#1/group_name string \"\\u30c6\"\n"
              "/list#1/use long 241\n/list#1/colorspace long 3\n");
    g.profileUse = 1;
    EXPECT_NE(Run(ctrl_get_profile_list)
                  .second.find(
                      "/list#0/name string \"\\u0083e\"\n/list#0/group_name string \"\\u0083e\"\n"),
              std::string::npos);
}

TEST_F(AdminLists, ProfilesAreBoundedByTheHandleAndTheNameBuffer) {
    // A count past the handles the list holds, and a name that fills the whole buffer.
    g.profileHandles = {10};
    // The list holds one handle of four bytes. A walk that trusted the 40 would read past it, so
    // there must be no second entry.
    g.profileCount = 40;
    g.profileNameFillsBuffer = true;
    const std::string lines = Run(ctrl_get_profile_list).second;
    // The reply is longer than 65535 characters, so the failure message shows just its start.
    EXPECT_EQ(lines.find("/list#1"), std::string::npos) << lines.substr(0, 200);
    // One N fewer than the plug-in wrote: the last byte of the 65536 makes room for the
    // terminator.
    EXPECT_NE(lines.find("/list#0/name string \"" + std::string(65535, 'N') + "\"\n"),
              std::string::npos);
}

TEST_F(AdminLists, FaxLine617AsksForItsModesOthersReportZero) {
    // The two identifiers expected below are 617 % 5 = 2 and 3 % 5 = 3. The second line reports
    // the single mode 0 without asking the plug-in.
    g.faxLines = {617, 3};
    EXPECT_EQ(Run(ctrl_get_fax_line_list).second,
              "/list#0 dict index=0\n/list#0/id long 2\n/list#0/type long 4\n"
              "/list#0/id_support long 1\n/list#0/communication_mode array\n"
              "/list#0/communication_mode[0] long 1\n/list#0/communication_mode[1] long 3\n"
              "/list#1 dict index=1\n/list#1/id long 3\n/list#1/type long 4\n"
              "/list#1/id_support long 1\n/list#1/communication_mode array\n"
              "/list#1/communication_mode[0] long 0\n");
    // Two lines were listed but one question was asked.
    EXPECT_EQ(g.faxModeCalls, 1);
    // A line without an identifier reads as 2; another failure ends the walk.
    g.faxLines = {3};
    // The fake still writes 3 for this line, so the expected 2 can only come from how the handler
    // treats status 9.
    g.faxIdentifierResult = 9;
    EXPECT_NE(Run(ctrl_get_fax_line_list).second.find("/list#0/id long 2\n"), std::string::npos);
    // The walk stops before the line is written, which leaves an empty document.
    g.faxIdentifierResult = 5;
    EXPECT_EQ(Run(ctrl_get_fax_line_list).second, "\n");
}

TEST_F(AdminLists, FileBoxesAndFormsWriteTheirNamesInTheLocaleEncoding) {
    // The handle 0x10001 is written in decimal, 65537.
    EXPECT_EQ(Run(ctrl_get_filebox_list).second,
              "/list#0 dict index=0\n/list#0/number long 12\n/list#0/handle long 65537\n"
              "/list#0/name string \"Box\"\n/list#0/exe_prin long 1\n/list#0/files long 5\n"
              "/list#0/password long 1\n");
    EXPECT_EQ(Run(ctrl_get_form_list).second,
              "/list#0 dict index=0\n/list#0/handle long 77\n/list#0/name string \"Form\"\n"
              "/list#0/year long 2026\n/list#0/month long 12\n/list#0/day long 18\n"
              "/list#0/hour long 1\n/list#0/minute long 2\n/list#0/second long -3\n"
              "/list#0/color long 1\n");
}

// Through commAdminCtrl: each list request reaches the list entry of its kind, and a transport
// failure of that entry becomes the error reply.
TEST(AdminListsDispatch, EachRequestAsksItsListAndTurnsATransportFailureIntoTheErrorReply) {
    zv::test::InMemoryAdmin admin;
    // Static, because a lambda without captures can use it and still convert to a plain function
    // pointer.
    static std::string asked;
    auto &t = admin.table;
    // Like the entries below, it notes its name and fails without writing any output, so the
    // handler must not use the count or the list after this result.
    t.getFinisherInfo2 = [](CommContext *, uint32_t *, ordoFinisherInfo **) -> int32_t {
        asked = "finishers";
        return 4107;
    };
    t.getOutputBinList = [](CommContext *, McdHandle, int *) -> int32_t {
        asked = "bins";
        return 4107;
    };
    t.getInputTrayList = [](CommContext *, McdHandle, int *) -> int32_t {
        asked = "trays";
        return 4107;
    };
    t.getMediumLibrary = [](CommContext *, ordoMediumLibrary **, uint32_t, uint32_t *) -> int32_t {
        asked = "media";
        return 4107;
    };
    t.getFileBoxList = [](CommContext *, uint8_t, McdHandle, int *) -> int32_t {
        asked = "boxes";
        return 4107;
    };
    t.getFormList = [](CommContext *, McdHandle, int *) -> int32_t {
        asked = "forms";
        return 4107;
    };
    t.get_ProfileHandleListToBuf = [](CommContext *, McdHandle, uint16_t *, uint8_t) -> int32_t {
        asked = "profiles";
        return 4107;
    };
    t.getFAXComponentInstanceList = [](CommContext *, McdHandle, int *) -> int32_t {
        asked = "fax";
        return 4107;
    };
    const struct {
        // The request id and the name that the entry reached by it leaves in asked.
        int32_t id;
        const char *list;
    } cases[] = {{0x1b050, "finishers"}, {0x1b051, "bins"},  {0x1b052, "trays"},
                 {0x1b053, "media"},     {0x1b054, "boxes"}, {0x1b055, "forms"},
                 {0x1b05a, "profiles"},  {0x1bc00, "fax"}};
    for (const auto &c : cases) {
        // Without this, a request that reached no entry could pass on the name left by the one
        // before.
        asked.clear();
        // The same request goes to all eight ids; the level is there for the medium library, which
        // needs one from 1 to 4.
        const auto reply = admin.Request(c.id, "<dict><long key=\"level\">2</long></dict>");
        EXPECT_EQ(asked, c.list);
        // A handler called directly returns 4107 with no reply; through the dispatch the result is
        // 0 and the number moves into the reply.
        EXPECT_EQ(reply.result, 0) << c.list;
        EXPECT_EQ(EtreeLines(reply.text), "/result_error long 4107\n") << c.list;
    }
}

}  // namespace
