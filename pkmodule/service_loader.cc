// The information service and CUPS, loaded by the program at its first call into them instead of
// at its start. The page data generator runs the program bare as a probe, which exits before any
// such call; with both linked the usual way, the loader first bound libcups and the thirty
// libraries it brings, which was most of the probe's cost and much of a short job's.
//
// The program still links both (its build names them, and drops them from the file as unused
// only because these stand-ins take their names); every other user of the program's pieces, the
// tests among them, calls the libraries directly. Each library is searched as the linked one was
// (the information service on the program's installed search path) and stays loaded to the end.
#include <cups/ppd.h>

#include "base/library.h"
#include "devinfo/info_api.h"

// The program takes cupsGetPPD, which libcups marks deprecated, and its stand-in names it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

void *zServiceLibrary() {
    static void *const library = zv::base::Library::OpenAsCaller("libdevinfor.so").release();
    return library;
}

void *zCupsLibrary() {
    static void *const library = zv::base::Library::OpenAsCaller("libcups.so.2").release();
    return library;
}

// The library's entry point of the stand-in kStandIn's name and type, looked up once; null when
// the library or the name cannot be had.
template <auto kStandIn>
decltype(kStandIn) zLoadedEntry(void *(*library)(), const char *name) {
    static const decltype(kStandIn) entry = [&] {
        decltype(kStandIn) found = nullptr;
        zv::base::BindSymbol(library(), name, found);
        return found;
    }();
    return entry;
}

}  // namespace

// Without the library a session cannot be opened: the start-up fails as for any missing session.
InfoSession Info_Initialize_FilterCalled(const char *driver_root, const char *queue,
                                         const char *locale, uint8_t open_job) {
    const auto entry = zLoadedEntry<&Info_Initialize_FilterCalled>(zServiceLibrary,
                                                                   "Info_Initialize_FilterCalled");
    return entry != nullptr ? entry(driver_root, queue, locale, open_job) : nullptr;
}

// The calls below come only with an open session, so the library is there; a name it lacks gives
// the call's failure result.
void Info_Terminate(InfoSession session) {
    if (const auto entry = zLoadedEntry<&Info_Terminate>(zServiceLibrary, "Info_Terminate"))
        entry(session);
}

int Info_commJobWrite(InfoSession session, const void *data, int32_t *length) {
    const auto entry = zLoadedEntry<&Info_commJobWrite>(zServiceLibrary, "Info_commJobWrite");
    return entry != nullptr ? entry(session, data, length) : -1;
}

long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem *options,
                                      ZRCalib4 *record, const char *calibration_type) {
    const auto entry = zLoadedEntry<&Info_SimplexDuplex_GetCalib4Info>(
        zServiceLibrary, "Info_SimplexDuplex_GetCalib4Info");
    return entry != nullptr ? entry(session, options, record, calibration_type) : -1;
}

void Info_FreeCalib(int32_t kind, void *record) {
    if (const auto entry = zLoadedEntry<&Info_FreeCalib>(zServiceLibrary, "Info_FreeCalib"))
        entry(kind, record);
}

int Info_Duplex_GetDigregData(InfoSession session, DigregGapData *gaps) {
    const auto entry =
        zLoadedEntry<&Info_Duplex_GetDigregData>(zServiceLibrary, "Info_Duplex_GetDigregData");
    return entry != nullptr ? entry(session, gaps) : -1;
}

int Info_SendXmlData(InfoSession session, const char *data, long size, char **reply,
                     uint32_t *reply_size, long request_id) {
    const auto entry = zLoadedEntry<&Info_SendXmlData>(zServiceLibrary, "Info_SendXmlData");
    return entry != nullptr ? entry(session, data, size, reply, reply_size, request_id) : -1;
}

// Outside a CUPS job only: the program asks for the queue's PPD before the session is opened.
const char *cupsGetPPD(const char *name) {
    const auto entry = zLoadedEntry<&cupsGetPPD>(zCupsLibrary, "cupsGetPPD");
    return entry != nullptr ? entry(name) : nullptr;
}

#pragma GCC diagnostic pop
