/*
 * VLPD URIs, driver folders, printer daemon configuration and print queue lists.
 *
 * A VLPD URI is a link prefix ("net:", "net6:", "mdns:", "usb://", "lumo_usb_cdc://", "notuse:"),
 * the printer address, "/PDLType=" and the driver's PDL word ("qlm" for this driver's folder,
 * "drv" followed by a folder path otherwise).
 *
 * Results are 0 for success and -1 for failure unless said otherwise; every text handed out is
 * allocated with malloc and freed by the caller.
 */
#ifndef ZV_COMM_COMMON_VLPD_PATH_H
#define ZV_COMM_COMMON_VLPD_PATH_H

#include <stddef.h>
#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_DRIVER_FOLDER "/usr/lib/Zorvan/CUPS_QLMR"

/* The whole printer daemon configuration file; text is not necessarily zero-terminated. */
typedef struct VlpdConf {
    char *text;
    size_t length;
} VlpdConf;

typedef struct VlpdQueueEntry {
    char *name;
    int32_t modifyTime; /* seconds; 0 for lists read from the daemon's file */
} VlpdQueueEntry;

typedef struct VlpdQueueList {
    int32_t count;
    VlpdQueueEntry *entries;
} VlpdQueueList;

ZV_EXPORT int VlpdUriToEndpointFamily(const char *vlpdUri, char **family);
ZV_EXPORT int VlpdUriToPrinterAddress(const char *vlpdUri, char **address);
ZV_EXPORT int VlpdUriToFullPathOfDriverFolder(const char *vlpdUri, char **folder);
ZV_EXPORT int VlpdUriToFullPathOfDriverCache(const char *vlpdUri, char **folder);
ZV_EXPORT int VlpdUriToFullPathOfIOLib(const char *vlpdUri, char **path);
ZV_EXPORT int VlpdUriToQueueName(const char *vlpdUri, char **queue);
ZV_EXPORT int FolderPathToDriverCache(const char *folder, char **cache);
ZV_EXPORT int FolderPathToPortNumber(const char *folder);
ZV_EXPORT int FolderPathToDataPortNumber(const char *folder);
ZV_EXPORT int FolderPathToFullPathOfVlpdUtil(const char *folder, char **path);
ZV_EXPORT VlpdConf *FolderPathForConf_Initialize(const char *folder);
ZV_EXPORT int FolderPathForConf_GetAddressAndProtocol(const VlpdConf *conf, const char *queue,
                                                      char **address, char **family);
ZV_EXPORT void FolderPathForConf_Terminate(VlpdConf *conf);
ZV_EXPORT VlpdQueueList *VlpdQueueList_Initialize(const VlpdConf *conf, int *count);
ZV_EXPORT void VlpdQueueList_Terminate(VlpdQueueList *list);
ZV_EXPORT VlpdQueueList *CupsQueueList_Initialize(int *count);
ZV_EXPORT const char *CupsQueueList_GetQueueName(const VlpdQueueList *list, int index);
ZV_EXPORT int32_t CupsQueueList_GetQueueModifyTimeStamp(const VlpdQueueList *list, int index);
ZV_EXPORT void CupsQueueList_Terminate(VlpdQueueList *list);
ZV_EXPORT int DeviceUriToCheckDuplex(const char *deviceUri);
ZV_EXPORT char *drivsrctools_PathUtil_NSCachesDirectory(void);
ZV_EXPORT char *drivsrctools_PathUtil_NSTemporaryDirectory(void);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <string_view>

namespace zv::comm {

// The driver folder that a VLPD URI's PDL word names. Words that carry a folder in the URI
// ("drv", "nsu") are accepted only when that folder is the configured one.
std::optional<std::string> DriverFolderOfVlpdUri(std::string_view vlpdUri,
                                                 std::string_view configuredFolder);

// Reads a whole file; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const char *path);

// The first queue of a daemon configuration text whose DevicePath line holds the VLPD URI.
std::optional<std::string> QueueOfVlpdUri(std::string_view conf, std::string_view vlpdUri);

// The queue list of the PPD files in a folder ("/etc/cups/ppd" in production).
VlpdQueueList *QueueListOfPpdFolder(const char *folder, int *count);

}  // namespace zv::comm
#endif

#endif
