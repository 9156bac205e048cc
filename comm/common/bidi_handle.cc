/*
 * Binds a dynamically loaded wrapper library to a table of function pointers and lets callers
 * reach it through a handle. Bidi_Create copies the folder, derives the daemon port and library
 * path from it, and has z_LoadBidiLibrary fill the table. The forwarders then look up their slot
 * with EntryOf and call through it, falling back to a fixed failure value when there is no slot to
 * call. The daemon session is the one piece of state that changes after creation, and its calls
 * must run in the order New, Control, Destroy. XML writers and readers are not kept in the handle,
 * so callers pass them in each time.
 */
#include "comm/common/bidi_handle.h"

#include <cstdlib>
#include <cstring>

#include "base/library.h"
#include "comm/common/vlpd_path.h"

namespace {

// The entry of one function, or null when the handle or its table is missing.
template <typename Fn>
Fn EntryOf(BidiHandle handle, Fn VlpdUtilLibrary::*slot) {
    // The slot is a pointer to member, so one template serves every function type in the table and
    // the result keeps its exact signature. Handles from Bidi_Create have a complete table, so the
    // null result mainly covers a null handle.
    if (handle == nullptr || handle->table == nullptr) return nullptr;
    return handle->table->*slot;
}

}  // namespace

// Loads the wrapper library with immediate binding; every one of the 36 names must be there.
extern "C" VlpdUtilLibrary *z_LoadBidiLibrary(const char *path) {
    if (path == nullptr) return nullptr;
    // Zeroed memory leaves the library and every slot null, which lets z_FreeBidiLibrary take the
    // table at any stage of a failed load.
    auto *table = static_cast<VlpdUtilLibrary *>(std::calloc(1, sizeof(VlpdUtilLibrary)));
    if (table == nullptr) return nullptr;
    zv::base::Library library = zv::base::Library::Open(path);
    if (!library) {
        z_FreeBidiLibrary(table);
        return nullptr;
    }
    // The list macro expands to one Bind statement per function. After the first failure the &&
    // stops further lookups, so the remaining slots keep their null from calloc. The name in the
    // list serves both as the exported symbol and as the table field, so the two cannot be renamed
    // separately.
    bool complete = true;
#define ZV_BIND(name, result, params) complete = complete && library.Bind(#name, table->name);
    ZV_VLPD_UTIL_FUNCTIONS(ZV_BIND)
#undef ZV_BIND
    if (!complete) {
        // A partly bound library is never used, not even for its cleanup entry.
        table->zvxmlwrapCleanup = nullptr;
        // The table's library field is still null at this point, because ownership of the opened
        // library has not yet been taken from the local object.
        z_FreeBidiLibrary(table);
        return nullptr;
    }
    // The table takes over the raw library handle only after all names are bound. From here on
    // z_FreeBidiLibrary is what closes it.
    table->library = library.release();
    return table;
}

// Ends the library's XML use, unloads it and frees the table.
extern "C" void z_FreeBidiLibrary(VlpdUtilLibrary *table) {
    // Null is accepted because Bidi_Destroy also passes on the table of a handle whose library
    // never loaded.
    if (table == nullptr) return;
    // The cleanup code lives inside the library, so it has to run before Close; afterwards the
    // pointer would lead into unloaded code. The slot is null when loading failed, and then the
    // call is skipped.
    if (table->zvxmlwrapCleanup != nullptr) table->zvxmlwrapCleanup();
    zv::base::Library::Close(table->library);
    std::free(table);
}

// Makes a handle with the driver folder's wrapper library loaded and bound.
extern "C" BidiHandle Bidi_Create(const char *driverFolder) {
    if (driverFolder == nullptr) return nullptr;
    // All fields start as null or zero, so each failure below can hand the half-built handle to
    // Bidi_Destroy.
    auto *handle = static_cast<BidiHandle>(std::calloc(1, sizeof(BidiHandleRec)));
    if (handle == nullptr) return nullptr;
    // The handle keeps its own copy because later daemon calls pass the folder on, long after the
    // caller's string may be gone.
    handle->driverFolder = strdup(driverFolder);
    if (handle->driverFolder == nullptr) {
        Bidi_Destroy(handle);
        return nullptr;
    }
    // Worked out once here and kept, since each Bidi_zvsktwrapNew passes this port to the library.
    handle->daemonControlPort = FolderPathToPortNumber(driverFolder);
    char *path = nullptr;
    if (FolderPathToFullPathOfVlpdUtil(driverFolder, &path) != 0) {
        Bidi_Destroy(handle);
        return nullptr;
    }
    handle->table = z_LoadBidiLibrary(path);
    // The path is needed only for loading, so it is freed before the result is tested and both
    // outcomes release it.
    std::free(path);
    if (handle->table == nullptr) {
        Bidi_Destroy(handle);
        return nullptr;
    }
    return handle;
}

// Unloads the library and frees the handle.
extern "C" void Bidi_Destroy(BidiHandle handle) {
    if (handle == nullptr) return;
    // The folder and table may each still be null when Bidi_Create gives up early. The daemon
    // session is not touched here: closing it needs an entry of the table, so it must be closed
    // while the library is still loaded.
    std::free(handle->driverFolder);
    z_FreeBidiLibrary(handle->table);
    std::free(handle);
}

// Asks the printer daemon of the handle's folder for its queue names.
extern "C" int Bidi_zvsktwrapQueueListNew(BidiHandle handle, int *count, char ***names,
                                          void **listA, void **listB) {
    // Only the folder is taken from the handle, so this works without an open daemon session.
    auto fn = EntryOf(handle, &VlpdUtilLibrary::zvsktwrapQueueListNew);
    return fn ? fn(handle->driverFolder, count, names, listA, listB) : -1;
}

// Releases a queue list of the printer daemon.
extern "C" void Bidi_zvsktwrapQueueListDestroy(BidiHandle handle, int count, char **names,
                                               void *listA, void *listB) {
    // The list is released by the library itself, so this must come before Bidi_Destroy. Without
    // an entry the call does nothing.
    if (auto fn = EntryOf(handle, &VlpdUtilLibrary::zvsktwrapQueueListDestroy)) {
        fn(count, names, listA, listB);
    }
}

// Opens the printer daemon session of a queue and keeps it in the handle.
extern "C" int Bidi_zvsktwrapNew(BidiHandle handle, const char *queue, const char *locale) {
    auto fn = EntryOf(handle, &VlpdUtilLibrary::zvsktwrapNew);
    if (!fn) return -1;
    // The new session replaces whatever the field held, so an earlier one must be closed first. If
    // the library returns null, the field becomes null and the caller gets -1.
    handle->daemonSession = fn(queue, locale, handle->driverFolder, handle->daemonControlPort);
    return handle->daemonSession != nullptr ? 0 : -1;
}

// One request and reply over the handle's daemon session.
extern "C" int Bidi_zvsktwrapControl(BidiHandle handle, int requestId, const char *data, int size,
                                     char **reply, int *replySize) {
    auto fn = EntryOf(handle, &VlpdUtilLibrary::zvsktwrapControl);
    // Needs a successful Bidi_zvsktwrapNew beforehand, as the session comes from the handle and
    // not from the caller.
    return fn ? fn(handle->daemonSession, requestId, data, size, reply, replySize) : -1;
}

// Closes the handle's daemon session.
extern "C" void Bidi_zvsktwrapDestroy(BidiHandle handle) {
    if (auto fn = EntryOf(handle, &VlpdUtilLibrary::zvsktwrapDestroy)) {
        fn(handle->daemonSession);
        // Clears the field so that the handle does not keep a pointer to a closed session.
        handle->daemonSession = nullptr;
    }
}

// Starts an XML dictionary writer.
extern "C" ZvXmlWriter *Bidi_zvxmlwrapSet_New(BidiHandle handle) {
    auto fn = EntryOf(handle, &VlpdUtilLibrary::zvxmlwrapSet_New);
    // The writer belongs to the caller, who passes it with the same handle to the Set forwarders
    // and ends it with Bidi_zvxmlwrapSet_Destroy before the library is unloaded.
    return fn ? fn() : nullptr;
}

// Starts an XML dictionary reader over a text.
extern "C" ZvXmlReader *Bidi_zvxmlwrapGet_New(BidiHandle handle, const char *text, int length) {
    auto fn = EntryOf(handle, &VlpdUtilLibrary::zvxmlwrapGet_New);
    // Null can mean either a missing entry or a null result from the library; callers cannot tell
    // them apart.
    return fn ? fn(text, length) : nullptr;
}

// The writer and the closing reader forwarders pass the library's result on (-1 when unbound).
#define ZV_FORWARD_RESULT(name, params, args)              \
    extern "C" int Bidi_##name params {                    \
        auto fn = EntryOf(handle, &VlpdUtilLibrary::name); \
        return fn ? fn args : -1;                          \
    }

// The reader queries answer a truth value (false when unbound).
#define ZV_FORWARD_QUERY(name, params, args)               \
    extern "C" int Bidi_##name params {                    \
        auto fn = EntryOf(handle, &VlpdUtilLibrary::name); \
        return (fn && fn args != 0) ? 1 : 0;               \
    }

// In each use the first list is the forwarder's parameters and the second the library call's
// arguments, which leave out the handle; this one ends up calling fn(writer, key, index). A result
// forwarder returns the library's number unchanged. A query reduces it to 0 or 1, so a library
// result of 5 or -1 becomes 1. That is why a query without an entry answers 0: the -1 used
// elsewhere would count as true in a plain test.
ZV_FORWARD_RESULT(zvxmlwrapSet_OpenDict,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *key, int index),
                  (writer, key, index))
ZV_FORWARD_RESULT(zvxmlwrapSet_Long,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *key, long value),
                  (writer, key, value))
ZV_FORWARD_RESULT(zvxmlwrapSet_Double,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *key, double value),
                  (writer, key, value))
ZV_FORWARD_RESULT(zvxmlwrapSet_String,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *key, const char *text,
                   int length, const char *encoding),
                  (writer, key, text, length, encoding))
ZV_FORWARD_RESULT(zvxmlwrapSet_Binary,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *key, const void *data,
                   int length),
                  (writer, key, data, length))
ZV_FORWARD_RESULT(zvxmlwrapSet_OpenArray, (BidiHandle handle, ZvXmlWriter *writer, const char *key),
                  (writer, key))
ZV_FORWARD_RESULT(zvxmlwrapSet_LongToArray, (BidiHandle handle, ZvXmlWriter *writer, long value),
                  (writer, value))
ZV_FORWARD_RESULT(zvxmlwrapSet_DoubleToArray,
                  (BidiHandle handle, ZvXmlWriter *writer, double value), (writer, value))
ZV_FORWARD_RESULT(zvxmlwrapSet_StringToArray,
                  (BidiHandle handle, ZvXmlWriter *writer, const char *text, int length,
                   const char *encoding),
                  (writer, text, length, encoding))
ZV_FORWARD_RESULT(zvxmlwrapSet_BinaryToArray,
                  (BidiHandle handle, ZvXmlWriter *writer, const void *data, int length),
                  (writer, data, length))
ZV_FORWARD_RESULT(zvxmlwrapSet_CloseArray, (BidiHandle handle, ZvXmlWriter *writer), (writer))
ZV_FORWARD_RESULT(zvxmlwrapSet_CloseDict, (BidiHandle handle, ZvXmlWriter *writer), (writer))
ZV_FORWARD_RESULT(zvxmlwrapSet_Destroy,
                  (BidiHandle handle, ZvXmlWriter *writer, char **text, int *length, int flag),
                  (writer, text, length, flag))

ZV_FORWARD_QUERY(zvxmlwrapGet_DictCount,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, int *count),
                 (reader, key, count))
ZV_FORWARD_QUERY(zvxmlwrapGet_OpenDict,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, int index),
                 (reader, key, index))
ZV_FORWARD_QUERY(zvxmlwrapGet_Long,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, long *value, int flag),
                 (reader, key, value, flag))
ZV_FORWARD_QUERY(zvxmlwrapGet_Double,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, double *value, int flag),
                 (reader, key, value, flag))
ZV_FORWARD_QUERY(zvxmlwrapGet_String,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, char **text, int *length,
                  const char *encoding, const char *fallback),
                 (reader, key, text, length, encoding, fallback))
ZV_FORWARD_QUERY(zvxmlwrapGet_Binary,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, void **data,
                  int *length),
                 (reader, key, data, length))
ZV_FORWARD_QUERY(zvxmlwrapGet_ArrayCount,
                 (BidiHandle handle, ZvXmlReader *reader, const char *key, int *count),
                 (reader, key, count))
ZV_FORWARD_QUERY(zvxmlwrapGet_OpenArray, (BidiHandle handle, ZvXmlReader *reader, const char *key),
                 (reader, key))
ZV_FORWARD_QUERY(zvxmlwrapGet_LongFromArray,
                 (BidiHandle handle, ZvXmlReader *reader, int index, long *value, int flag),
                 (reader, index, value, flag))
ZV_FORWARD_QUERY(zvxmlwrapGet_DoubleFromArray,
                 (BidiHandle handle, ZvXmlReader *reader, int index, double *value, int flag),
                 (reader, index, value, flag))
ZV_FORWARD_QUERY(zvxmlwrapGet_StringFromArray,
                 (BidiHandle handle, ZvXmlReader *reader, int index, char **text, int *length,
                  const char *encoding, const char *fallback),
                 (reader, index, text, length, encoding, fallback))
ZV_FORWARD_QUERY(zvxmlwrapGet_BinaryFromArray,
                 (BidiHandle handle, ZvXmlReader *reader, int index, void **data, int *length),
                 (reader, index, data, length))

ZV_FORWARD_RESULT(zvxmlwrapGet_CloseArray, (BidiHandle handle, ZvXmlReader *reader), (reader))
ZV_FORWARD_RESULT(zvxmlwrapGet_CloseDict, (BidiHandle handle, ZvXmlReader *reader), (reader))
ZV_FORWARD_RESULT(zvxmlwrapGet_Destroy, (BidiHandle handle, ZvXmlReader *reader), (reader))

#undef ZV_FORWARD_RESULT
#undef ZV_FORWARD_QUERY
