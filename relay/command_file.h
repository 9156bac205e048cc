// The relay's command-file route: a request printed as a job on the queue, answered by the CUPS
// command-file filter over a loopback TCP connection; and the request routing that chooses it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the command file and prints it on the queue; 0 with the job's ID, or -1. The file stays
// on disk for the filter.
int CallCommandFileFilter(const char *queue, const char *xml, long xmlLength, long requestId,
                          const char *locale, int port, int *jobId);
// The whole exchange: 0 with the reply, -5 when a command job is queued already, -1 or an error.
int sendXMLData_CallCommandFileFilter(const char *queue, const char *xml, long xmlLength,
                                      char **reply, uint32_t *replyLength, long requestId,
                                      const char *locale, int port);

// Request routing; results 0, -1 to -5 (see relay/README of the codes in route.cc).
ZV_EXPORT int selectSendFunctionFromPdlType(const char *queue, const char *uri, long requestId,
                                            const char *xml, long xmlLength, char **reply,
                                            uint32_t *replyLength, const char *locale,
                                            const char *driverFolder, int port,
                                            const char *pdlType);
ZV_EXPORT int sendXmlData(const char *queue, const char *uri, long requestId, const char *xml,
                          long xmlLength, char **reply, uint32_t *replyLength, const char *locale,
                          const char *driverFolder, int port);
ZV_EXPORT int sendXmlDataOnlyRouteInfo(const char *queue, const char *uri, long requestId,
                                       const char *xml, long xmlLength, char **reply,
                                       uint32_t *replyLength, const char *locale,
                                       const char *driverFolder, int port, const char *pdlType);
ZV_EXPORT int getPrinterInfo(const char *queue, const char *uri, const char *a, const char *b);
int getPrinterInfo_CallCommandFileFilter(const char *queue, const char *a);
int CallCommandFileFilter_getPrinterInfo(const char *queue, const char *a);
int queuename_to_cups_device_uri(const char *queue, char **uri);
int getOption(const char *queue, const char *name, char **value);
int isPrinterOffline(const char *queue);
int getPrinterState(const char *queue);
int makeRouteDeviceURI(const char *uri, char **routeUri, const char *pdlType);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <string_view>

namespace zv::relay {

// The reverse-domain prefix of the command name; the command-file filter expects exactly this.
inline constexpr std::string_view kCommandPrefix = "com.zorvan.";
// The job title and options of a command job.
inline constexpr const char *kCommandJobTitle = "Printer Control Command";
inline constexpr const char *kCommandFileOption = "ZVCallCommandFileFilter";
// Where command files are made: a sticky folder that everyone may write into.
inline constexpr const char *kCommandFileFolder = "/var/cache/Zorvan/CUPS_QLMR/CommandFileFilterr";
// The largest reply the filter may announce.
inline constexpr long kMaxReplyLength = 16L * 1024 * 1024;

// The reply length the filter sends: its text (up to a zero byte, if one was read) converted
// base 10 as strtol reads it; a value from 1 to kMaxReplyLength, nothing for anything else.
std::optional<long> ParseReplyLength(std::string_view bytes);

// Writes the command file under a new name and prints it on the queue; 0 with the job's ID and
// the file's path (the file stays for the filter until the caller removes it), or -1 with no
// file left behind.
int SubmitCommandJob(const char *queue, const char *xml, long xmlLength, long requestId,
                     const char *locale, int port, int *jobId, std::string *path);

// Reads the filter's reply from its connection: the length, the "0" acknowledgement, then that
// many bytes into *reply (reallocated). 0, -1, or the error number of a failed system call.
int ReadCommandFileReply(int fd, char **reply, uint32_t *replyLength);

// The command file's text: "#CUPS-COMMAND", the command line, then the XML.
std::string CommandFileText(std::string_view xml, long requestId, std::string_view locale,
                            int port);

// True for a locale the command line can carry: 1 to 16 letters or underscores.
bool ValidCommandLocale(const char *locale);
// True for a queue name that is one path component.
bool ValidQueueName(const char *queue);

}  // namespace zv::relay
#endif
