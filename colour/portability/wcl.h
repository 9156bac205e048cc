// Win32-style portability layer: the flat calls the colour engine, the colour-data module and the
// USB multi-channel transport are written against, mapped onto POSIX threads, descriptors, mmap,
// the dynamic loader and the C heap. Results follow the Win32 manner: a handle or null, 1 or 0.
#ifndef ZV_COLOUR_PORTABILITY_WCL_H
#define ZV_COLOUR_PORTABILITY_WCL_H

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "base/export.h"

// One record per object of the layer; callers hold it as an opaque pointer.
struct WclHandle {
    // Decides what descriptor and object below mean. The mapping calls compare it first, because a
    // thread handle keeps a thread identifier where a file handle keeps its descriptor.
    uint32_t type;         // WclType
    // Separate from the mutex member at the end: this one protects the record's state, while that
    // one is the lock a mutex handle stands for.
    pthread_mutex_t lock;  // guards the state; event waits sleep on it
    // Held unsigned for both uses; the file calls cast it back to int before they pass it to the
    // system.
    uint32_t descriptor;   // file descriptor (file) or thread identifier (thread)
    // For a mapping this is a heap record that belongs to the handle, and FileMapDelete frees it
    // before the handle itself.
    void *object;          // loader handle, event state, thread record or mapping record
    uint32_t signalled;    // events: set; threads: suspended
    uint32_t spare;
    pthread_mutex_t mutex;  // the mutex of a mutex handle
};

// The file type is 0, so a zero-filled record reads as a file until its real type is stored. The
// numbers are this layer's own and are not Win32 values.
enum WclType : uint32_t {
    kWclFile = 0,
    kWclLibrary = 1,
    kWclEvent = 2,
    kWclThread = 3,
    kWclFileMapping = 4,
    kWclMutex = 5,
};

// Results of zrWclWaitForSingleObject.
inline constexpr int kWclWaitObject0 = 0;
// Win32's WAIT_ABANDONED, 0x80.
inline constexpr int kWclWaitAbandoned = 128;
// Win32's WAIT_TIMEOUT, 0x102. It is non-zero like the failure value, so a caller that must tell
// the two apart has to compare with the constants.
inline constexpr int kWclWaitTimeout = 258;
// Win32's WAIT_FAILED is 0xFFFFFFFF, which is -1 in the int that the wait returns. Success is 0,
// so a wait result must not be tested like the 1-or-0 results of the other calls.
inline constexpr int kWclWaitFailed = -1;
// Win32's INFINITE, a marker and not a duration: the largest value that can still be a time is
// 0xFFFFFFFE ms, a little under 50 days.
inline constexpr uint32_t kWclInfinite = 0xFFFFFFFFu;

using WclThreadStart = uint32_t (*)(void *argument);

// String helpers (not exported: each library carries its own).
extern "C" char *cmm_util_strcpy(char *destination, const char *source);
// No size is passed, so the caller must provide room for both strings and one terminator.
extern "C" char *cmm_util_strcat(char *destination, const char *source);
// The attribute lets the compiler check the arguments from the third on against the format, which
// is the second. The destination's size is not passed, so the caller must bound the result.
extern "C" int cmm_util_sprintf(char *destination, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Formatting and character sets.
ZV_EXPORT_C int zrWclwvsprintf(char *buffer, const char *format, va_list arguments);
ZV_EXPORT_C int zrWclwsprintf(char *buffer, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
ZV_EXPORT_C int zrWclWideCharToMultiByte(uint32_t codePage, uint32_t flags,
                                         const wchar_t *wideString, int wideCount, char *buffer,
                                         int bufferSize, const char *defaultChar,
                                         int *usedDefaultChar);
// wchar_t is four bytes on Linux, not two as on Win32, so a wide buffer's size in bytes is four
// times its count of characters.
ZV_EXPORT_C int zrWclMultiByteToWideChar(uint32_t codePage, uint32_t flags, const char *string,
                                         int byteCount, wchar_t *wideBuffer, int wideSize);
ZV_EXPORT_C void zrWclDebugMessage(const char *format, ...);

// Calls that mean nothing on Linux: fixed results, no effect.
ZV_EXPORT_C int zrWclGetPrinterData(void *printer, const char *valueName, uint32_t *type,
                                    void *data, uint32_t size, uint32_t *needed);
ZV_EXPORT_C int zrWclSetPrinterData(void *printer, const char *valueName, uint32_t type,
                                    const void *data, uint32_t size);
ZV_EXPORT_C int zrWclGetPrinter(void *printer, uint32_t level, void *data, uint32_t size,
                                uint32_t *needed);
ZV_EXPORT_C int zrWclSetPrinter(void *printer, uint32_t level, void *data, uint32_t command);
ZV_EXPORT_C int zrWclGetJob(void *printer, uint32_t jobId, uint32_t level, void *data,
                            uint32_t size, uint32_t *needed);
ZV_EXPORT_C int zrWclSetJob(void *printer, uint32_t jobId, uint32_t level, void *data,
                            uint32_t command);
ZV_EXPORT_C int zrWclOpenPrinter(const char *name, void **printer, void *defaults);
ZV_EXPORT_C int zrWclClosePrinter(void *printer);
ZV_EXPORT_C int zrWclEnumPorts(const char *name, uint32_t level, void *ports, uint32_t size,
                               uint32_t *needed, uint32_t *returned);
ZV_EXPORT_C void *zrWclOpenSCManager(const char *machine, const char *database, uint32_t access);
ZV_EXPORT_C void *zrWclOpenService(void *manager, const char *service, uint32_t access);
ZV_EXPORT_C int zrWclCloseServiceHandle(void *service);
ZV_EXPORT_C int zrWclQueryServiceStatus(void *service, void *status);
ZV_EXPORT_C uint32_t zrWclGetFileVersionInfoSize(const char *file, uint32_t *handle);
ZV_EXPORT_C int zrWclGetFileVersionInfo(const char *file, uint32_t handle, uint32_t size,
                                        void *data);
ZV_EXPORT_C int zrWclVerQueryValue(const void *block, const char *subBlock, void **buffer,
                                   uint32_t *length);
// The registry calls return a long status as on Win32, where 0 means success, the reverse of the
// 1-or-0 calls around them.
ZV_EXPORT_C long zrWclRegOpenKeyEx(void *key, const char *subKey, uint32_t options, uint32_t access,
                                   void **result);
ZV_EXPORT_C long zrWclRegCreateKeyEx(void *key, const char *subKey, uint32_t reserved,
                                     char *className, uint32_t options, uint32_t access,
                                     void *security, void **result, uint32_t *disposition);
ZV_EXPORT_C long zrWclRegQueryValueEx(void *key, const char *valueName, uint32_t *reserved,
                                      uint32_t *type, void *data, uint32_t *size);
ZV_EXPORT_C long zrWclRegSetValueEx(void *key, const char *valueName, uint32_t reserved,
                                    uint32_t type, const void *data, uint32_t size);
ZV_EXPORT_C long zrWclRegCloseKey(void *key);
// zrWclHeapAlloc and zrWclHeapFree ignore their heap argument, so this result does not choose
// where a block comes from.
ZV_EXPORT_C void *zrWclGetProcessHeap();
ZV_EXPORT_C uint32_t zrWclGetACP();
ZV_EXPORT_C int zrWclSHGetFolderPath(void *owner, int folder, void *token, uint32_t flags,
                                     char *path);
// Size first and buffer second, the reverse of zrWclGetSystemDirectory below; both follow the
// Win32 argument order.
ZV_EXPORT_C uint32_t zrWclGetTempPath(uint32_t size, char *buffer);
ZV_EXPORT_C uint32_t zrWclGetSystemDirectory(char *buffer, uint32_t size);
// Creates "<path>/<3 prefix chars>XXXXXX.tmp" exclusively; buffer gets that name (at most 1024
// bytes with its terminator).
ZV_EXPORT_C uint32_t zrWclGetTempFileName(const char *path, const char *prefix, uint32_t unique,
                                          char *buffer);

// Handles, events, mutexes, critical sections and threads.
ZV_EXPORT_C int zrWclCloseHandle(WclHandle *handle);
ZV_EXPORT_C WclHandle *zrWclCreateEvent(void *attributes, int manualReset, int initialState,
                                        const char *name);
ZV_EXPORT_C int zrWclSetEvent(WclHandle *event);
ZV_EXPORT_C int zrWclPulseEvent(WclHandle *event);
ZV_EXPORT_C int zrWclResetEvent(WclHandle *event);
ZV_EXPORT_C WclHandle *zrWclCreateMutex(void *attributes, int initialOwner, const char *name);
ZV_EXPORT_C int zrWclReleaseMutex(WclHandle *mutex);
// Critical sections are bare mutexes in the caller's storage, not WclHandle records, so they
// cannot go to zrWclWaitForSingleObject or zrWclCloseHandle. Initialise one before its first use
// and delete it only while no thread holds it.
ZV_EXPORT_C void zrWclInitializeCriticalSection(pthread_mutex_t *section);
ZV_EXPORT_C void zrWclEnterCriticalSection(pthread_mutex_t *section);
ZV_EXPORT_C void zrWclLeaveCriticalSection(pthread_mutex_t *section);
ZV_EXPORT_C void zrWclDeleteCriticalSection(pthread_mutex_t *section);
// The start routine returns a uint32_t exit code, so its type differs from the void pointer
// routine that pthread_create expects.
ZV_EXPORT_C WclHandle *zrWclCreateThread(void *attributes, size_t stackSize, WclThreadStart start,
                                         void *argument, uint32_t creationFlags,
                                         uint32_t *threadIdOut);
// Marked noreturn, so the compiler may drop whatever follows a call; release locks and memory
// before calling it.
ZV_EXPORT_C void zrWclExitThread(uint32_t code) __attribute__((noreturn));
ZV_EXPORT_C uint32_t zrWclGetCurrentThreadId();
ZV_EXPORT_C int zrWclSuspendThread(WclHandle *thread);
ZV_EXPORT_C int zrWclResumeThread(WclHandle *thread);
ZV_EXPORT_C int zrWclTerminateThread(WclHandle *thread, uint32_t exitCode);
ZV_EXPORT_C int zrWclSetThreadPriority(WclHandle *thread, int priority);
// Returns one of the kWclWait values above; pass kWclInfinite to wait without a deadline.
ZV_EXPORT_C int zrWclWaitForSingleObject(WclHandle *handle, uint32_t milliseconds);
ZV_EXPORT_C int zrWclGetLastError();
ZV_EXPORT_C void zrWclSetLastError(int code);

// Files and whole-file mappings.
ZV_EXPORT_C WclHandle *zrWclCreateFile(const char *path, uint32_t access, uint32_t shareMode,
                                       void *securityAttributes, uint32_t disposition,
                                       uint32_t flags, void *templateFile);
ZV_EXPORT_C WclHandle *zrWclCreateFileW(const wchar_t *path, uint32_t access, uint32_t shareMode,
                                        void *securityAttributes, uint32_t disposition,
                                        uint32_t flags, void *templateFile);
// 1 after a transfer of *countOut bytes; 0 when the transfer failed (*countOut is then -1) or an
// argument is null.
ZV_EXPORT_C int zrWclReadFile(WclHandle *file, void *buffer, uint32_t count, uint32_t *countOut,
                              void *overlapped);
// A result of 1 does not promise that all count bytes went out: compare *countOut with count and
// send the rest again.
ZV_EXPORT_C int zrWclWriteFile(WclHandle *file, const void *data, uint32_t count,
                               uint32_t *countOut, void *overlapped);
// Returns the new position from the start of the file, or 0xFFFFFFFF on failure. Method 0 counts
// from the start, 1 from the current position and 2 from the end.
ZV_EXPORT_C uint32_t zrWclSetFilePointer(WclHandle *file, int32_t distance,
                                         int32_t *distanceHighOut, uint32_t method);
ZV_EXPORT_C uint32_t zrwclGetFileSize(WclHandle *file, uint32_t *sizeHighOut);
// Returns 16 for a directory, 0 for another existing entry and 0xFFFFFFFF when the path cannot be
// examined, so 0 is a success here.
ZV_EXPORT_C uint32_t zrWclGetFileAttributes(const char *path);
ZV_EXPORT_C int zrWclDeleteFile(const char *path);
ZV_EXPORT_C int zrWclCreateDirectory(const char *path, void *securityAttributes);
// Only the file argument counts; protection, maximum size and name are ignored. The mapping
// borrows the file's descriptor, so keep the file open until the views have been mapped.
ZV_EXPORT_C WclHandle *zrwclCreateFileMapping(WclHandle *file, void *attributes, uint32_t protect,
                                              uint32_t maximumHigh, uint32_t maximumLow,
                                              const char *name);
ZV_EXPORT_C WclHandle *zrwclCreateFileMappingW(WclHandle *file, void *attributes, uint32_t protect,
                                               uint32_t maximumHigh, uint32_t maximumLow,
                                               const wchar_t *name);
// Gives a read-only view of the whole file whatever access, offset and length are asked for. Add
// the wanted offset to the returned address yourself, but keep the address itself for the unmap
// call.
ZV_EXPORT_C void *zrwclMapViewOfFile(WclHandle *mapping, uint32_t access, uint32_t offsetHigh,
                                     uint32_t offsetLow, size_t bytes);
// Takes exactly the address that the map call returned; an address inside a view is not found and
// gives 0.
ZV_EXPORT_C int zrwclUnmapViewOfFile(const void *address);

// Libraries, loaded once per base file name and counted.
ZV_EXPORT_C WclHandle *zrWclLoadLibrary(const char *path);
ZV_EXPORT_C void *zrWclGetProcAddress(WclHandle *library, const char *name);
ZV_EXPORT_C int zrWclFreeLibrary(WclHandle *library);
ZV_EXPORT_C uint32_t zrwclGetModuleFileName(WclHandle *library, char *buffer, uint32_t size);

// Memory: every block is a zero-filled C-heap block.
ZV_EXPORT_C void *zrwclGlobalAlloc(uint32_t flags, size_t size);
// The address, type and protection are ignored: the block lies where the C heap puts it, with no
// page alignment promised.
ZV_EXPORT_C void *zrWclVirtualAlloc(void *address, size_t size, uint32_t type, uint32_t protect);
ZV_EXPORT_C void *zrWclHeapAlloc(void *heap, uint32_t flags, size_t size);
ZV_EXPORT_C void *zrwclGlobalReAlloc(void *block, size_t size, uint32_t flags);
// Block and handle are the same pointer in this layer, so locking changes nothing and needs no
// matching unlock.
ZV_EXPORT_C void *zrwclGlobalLock(void *block);
ZV_EXPORT_C void *zrwclGlobalHandle(void *block);
// Null is the success result here, as on Win32, while zrWclVirtualFree and zrWclHeapFree return 1.
ZV_EXPORT_C void *zrwclGlobalFree(void *block);
ZV_EXPORT_C int zrWclVirtualFree(void *block, size_t size, uint32_t type);
ZV_EXPORT_C int zrWclHeapFree(void *heap, uint32_t flags, void *block);

#endif
