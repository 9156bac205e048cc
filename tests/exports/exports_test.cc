// Every shared library the driver installs exports exactly the names of its .exports file and
// nothing else of ours: the programs and libraries that load them bind these names, and a name
// that leaks or goes missing breaks them at run time, not at build time. A new library adds a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comm/common/comm_context.h"
#include "tests/support/test_util.h"

namespace {

constexpr const char *kLibs = "usr/lib/Zorvan/CUPS_QLMR/Libs/";
constexpr const char *kBidi = "usr/lib/Zorvan/CUPS_QLMR/Bidi/";

struct Deliverable {
    std::string stagePath;               // below the stage tree
    std::string exportsFile;             // below the source tree
    std::size_t names;                   // how many names the API has
    std::set<std::string> exactly = {};  // when given, the names themselves
};

// How many names a shared export-list fragment holds: the plug-ins that include one export its
// names on top of their own.
std::size_t FragmentNames(const std::string &fragment) {
    return zv::test::listedExports(std::string(ZV_SOURCE_DIR) + "/" + fragment).size();
}

// The fragments every administrative plug-in that carries its own transport includes: the 45
// administrative entries, the hook, the device layer, the protocol client and the utility
// library's URI and folder functions.
std::size_t PluginFragmentNames() {
    return FragmentNames("comm/device/admin_entries.exports") +
           FragmentNames("comm/ordo/zrio_hook.exports") +
           FragmentNames("comm/device/bidi_device.exports") +
           FragmentNames("comm/ordo/ordo_client.exports") +
           FragmentNames("comm/common/vlpd_path.exports");
}

const std::vector<Deliverable> &Deliverables() {
    static const std::vector<Deliverable> rows = {
        {std::string(kLibs) + "liblumofilterr.so", "frontend/liblumofilterr.exports", 22},
        {std::string(kLibs) + "libzorvanlumor.so", "pagedata/libzorvanlumor.exports", 11},
        {std::string(kLibs) + "libzorvan_pluvqlm.so", "codec/libzorvan_pluvqlm.exports", 7},
        {std::string(kLibs) + "libCUPS_Linkerr.so", "comm/linker/libCUPS_Linkerr.exports", 86},
        {std::string(kLibs) + "libdevinfor.so", "devinfo/libdevinfor.exports", 59},
        {std::string(kLibs) + "libinfo_digest.so", "digest/libinfo_digest.exports", 30},
        {std::string(kBidi) + "libcomm_conoutr.so",
         "comm/transports/libcomm_conoutr.exports",
         3,
         {"jobStart", "jobWrite", "jobEnd"}},
        {std::string(kBidi) + "libzrio_usb_cdcr.so",
         "comm/transports/libzrio_usb_cdcr.exports",
         8,
         {"zriolibCreate", "zriolibDestroy", "zriolibOpen", "zriolibClose", "zriolibRead",
          "zriolibEventRead", "zriolibWrite", "bUseClassDriver"}},
        {std::string(kBidi) + "libcomm_lumozrior.so", "comm/transports/libcomm_lumozrior.exports",
         PluginFragmentNames()},
        {std::string(kBidi) + "libcomm_wsvcr.so", "comm/transports/libcomm_wsvcr.exports",
         4 + PluginFragmentNames()},
        {std::string(kBidi) + "libcomm_usbmuxr.so", "comm/usbmux/libcomm_usbmuxr.exports",
         9 + PluginFragmentNames()},
        {std::string(kBidi) + "libcomm_usbpiper.so", "comm/transports/libcomm_usbpiper.exports",
         PluginFragmentNames()},
        {std::string(kBidi) + "libvlpd_utilr.so", "platform/vlpd_utilr/libvlpd_utilr.exports", 36},
        {std::string(kLibs) + "libCommRelayr.so", "relay/libCommRelayr.exports", 38},
        {std::string(kLibs) + "libzorvan_commonr.so", "common/libzorvan_commonr.exports", 34},
        {std::string(kLibs) + "libzrepcmqlm.so", "colour/portability/libzrepcmqlm.exports", 207},
        {std::string(kLibs) + "libzvlumocmr.so", "colourdata/libzvlumocmr.exports", 287},
        {std::string(kLibs) + "libTintrelCqlm.so", "platform/colourmatch/libTintrelCqlm.exports",
         16},
    };
    return rows;
}

std::string Staged(const std::string &path) {
    return std::string(ZV_STAGE_DIR) + "/" + path;
}

TEST(Deliverables, EachSharedLibraryDefinesExactlyTheNamesOfItsExportsFile) {
    for (const Deliverable &d : Deliverables()) {
        SCOPED_TRACE(d.stagePath);
        const std::set<std::string> listed =
            zv::test::listedExports(std::string(ZV_SOURCE_DIR) + "/" + d.exportsFile);
        EXPECT_EQ(listed.size(), d.names);
        if (!d.exactly.empty()) {
            EXPECT_EQ(listed, d.exactly);
        }
        EXPECT_EQ(zv::test::definedDynamicNames(Staged(d.stagePath)), listed);
    }
}

TEST(Deliverables, EverySharedLibraryInTheStageTreeHasARow) {
    std::set<std::string> rows;
    for (const Deliverable &d : Deliverables()) rows.insert(d.stagePath);
    std::set<std::string> staged;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(ZV_STAGE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) {
            staged.insert(entry.path().lexically_relative(ZV_STAGE_DIR).string());
        }
    }
    EXPECT_EQ(staged, rows);
}

// The URI, queue and folder functions of the utility library, in every library that carries it.
const std::set<std::string> kUtilityNames = {
    "VlpdUriToEndpointFamily",
    "VlpdUriToPrinterAddress",
    "VlpdUriToFullPathOfDriverFolder",
    "VlpdUriToFullPathOfDriverCache",
    "VlpdUriToFullPathOfIOLib",
    "VlpdUriToQueueName",
    "FolderPathToDriverCache",
    "FolderPathToPortNumber",
    "FolderPathToDataPortNumber",
    "FolderPathToFullPathOfVlpdUtil",
    "FolderPathForConf_Initialize",
    "FolderPathForConf_GetAddressAndProtocol",
    "FolderPathForConf_Terminate",
    "VlpdQueueList_Initialize",
    "VlpdQueueList_Terminate",
    "CupsQueueList_Initialize",
    "CupsQueueList_GetQueueName",
    "CupsQueueList_GetQueueModifyTimeStamp",
    "CupsQueueList_Terminate",
    "DeviceUriToCheckDuplex",
    "drivsrctools_PathUtil_NSCachesDirectory",
    "drivsrctools_PathUtil_NSTemporaryDirectory",
};

TEST(UtilityLibrary, EveryCarrierExportsTheUriAndFolderFunctionsAndCallsItsOwnCopy) {
    ASSERT_EQ(kUtilityNames.size(), 22u);
    const std::set<std::string> analyzer = {"Analyze_Create",
                                            "Analyze_Destroy",
                                            "Analyze_Info_FromPrinter",
                                            "Analyze_Info_FromFunctionVersion",
                                            "Analyze_Info_CreateDefault_Calib3Info",
                                            "Analyze_Info_CreateDefault_Calib4Info",
                                            "Analyze_Info_GetCalib3Settings",
                                            "Analyze_Info_GetCalib4Settings"};
    std::set<std::string> digest = analyzer;
    digest.insert(kUtilityNames.begin(), kUtilityNames.end());
    EXPECT_EQ(zv::test::definedDynamicNames(Staged(std::string(kLibs) + "libinfo_digest.so")),
              digest);
    const std::string frontEndLib = std::string(kLibs) + "libCUPS_Linkerr.so";
    const std::string serviceLib = std::string(kLibs) + "libdevinfor.so";
    const std::string analyzerLib = std::string(kLibs) + "libinfo_digest.so";
    const std::vector<std::string> plugins = {
        std::string(kBidi) + "libcomm_usbmuxr.so", std::string(kBidi) + "libcomm_wsvcr.so",
        std::string(kBidi) + "libcomm_lumozrior.so", std::string(kBidi) + "libcomm_usbpiper.so"};
    std::vector<std::string> carriers = {frontEndLib, serviceLib, analyzerLib};
    carriers.insert(carriers.end(), plugins.begin(), plugins.end());
    for (const std::string &library : carriers) {
        SCOPED_TRACE(library);
        const std::set<std::string> exported = zv::test::definedDynamicNames(Staged(library));
        for (const std::string &name : kUtilityNames) EXPECT_TRUE(exported.contains(name)) << name;
    }
    // A call that goes through a dynamic relocation could land in another library's copy once
    // several of them share a process (a plug-in is loaded by the front end, which exports the
    // same names); the service, the analyzer and the plug-ins bind their own at link time.
    std::vector<std::string> ownCopy = {serviceLib, analyzerLib};
    ownCopy.insert(ownCopy.end(), plugins.begin(), plugins.end());
    for (const std::string &library : ownCopy) {
        SCOPED_TRACE(library);
        const zv::test::RunResult r =
            zv::test::runProgram({"/usr/bin/objdump", "-R", Staged(library)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string &line : zv::test::splitLines(r.out)) {
            std::istringstream fields(line);
            std::string offset, type, symbol;
            fields >> offset >> type >> symbol;
            const std::string name = symbol.substr(0, symbol.find('@'));
            EXPECT_FALSE(kUtilityNames.contains(name)) << line;
        }
    }
}

TEST(CommunicationFrontEnd, ExportsTheApiAndAWrapperForEveryAdministrativeSlotButStatus) {
    const std::set<std::string> exported =
        zv::test::definedDynamicNames(Staged(std::string(kLibs) + "libCUPS_Linkerr.so"));

    // The wrapper names come from the shared slot list, so a slot added there without its export
    // is caught here.
    std::set<std::string> wrappers;
#define ZV_WRAPPER_NAME(entry, wrapper, params, args) wrappers.insert(#wrapper);
    ZV_ADMIN_ENTRIES(ZV_WRAPPER_NAME)
#undef ZV_WRAPPER_NAME
    ASSERT_EQ(wrappers.size(), 45u);
    EXPECT_TRUE(wrappers.contains("pluginAnalizeXml"));
    for (const std::string &name : wrappers) {
        EXPECT_EQ(exported.contains(name), name != "pluginGetStatus") << name;
    }
    for (const char *name : {"commCreateContext",
                             "commDeleteContext",
                             "commJobInitialize",
                             "commJobStart",
                             "commJobWrite",
                             "commJobEnd",
                             "commJobTerminate",
                             "commAdminInitialize",
                             "commAdminStart",
                             "commAdminCtrl",
                             "commAdminGetStatus",
                             "commAdminEnd",
                             "commAdminTerminate",
                             "commAdminGetUtilHandle",
                             "commBidiNew",
                             "commBidiDestroy",
                             "commReqProcTbl",
                             "getSchemeType",
                             "checkServiceTypeIsKvousb",
                             "checkVenderBackend"}) {
        EXPECT_TRUE(exported.contains(name)) << name;
    }
}

}  // namespace
