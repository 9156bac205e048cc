// Status codes as messages: the base keys of a code in the status message file
// ("StatusMessage.xml" of the driver folder's "Bidi/Messages/<locale>.UTF-8/"), the fillers that
// put the code's digits into the message templates, and the exported convertCodeToStatusInfo.
//
// Templates come from a file: before one is formatted it is checked to hold only the conversions
// its filler supplies, in kind and number; anything else fails the conversion (-1).
#ifndef ZV_COMM_DEVICE_STATUS_MESSAGES_H
#define ZV_COMM_DEVICE_STATUS_MESSAGES_H

#include <string>
#include <string_view>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/device/status_message_tables.h"

extern "C" {

// The main and sub messages (up to 2047 bytes each) and the graphic and icon names of a status
// code, copied without terminator into the caller's zero-filled buffers. 0, -1, or the error of
// reading the message file or of a filler.
ZV_EXPORT int convertCodeToStatusInfo(BidiCommonRec *record, int code, char *mainMessage,
                                      char *subMessage, char *graphicName, char *iconName);

}  // extern "C"

// Reads the status message file of the record's locale (or en_US) into statusMessages.
int zReadMessageFile(BidiCommonRec *record);
// The templates and numbers of a code, its filler applied; with fallback the general entry.
int z_GetStatusInfo(BidiCommonRec *record, int code, std::string &main, std::string &sub,
                    long *graphic, long *icon, bool fallback);
// The four keys of a code (64-byte buffers): 0, or 1 when no base key could be formed.
int z_MakeStatusCodeKeyString(int code, bool fallback, char *mainKey, char *subKey,
                              char *graphicKey, char *iconKey, int *row);
// The base key of a code (a 16-byte buffer) and its group row (-1 for none): 0, or 1.
int z_MakeStatusCodeString(int code, char *base, int *row);
int zMakeOtherStatusCodeString(int code, char *base);
int zStatusCodeToString(int code, char *base);

int zMakeJamStatusCode(int code, char *base);
int zMakeCartridgeStatusCode(int code, char *base);
int zMakeCoverOpenStatusCode(int code, char *base);
int zMakeFinisherOpenStatusCode(int code, char *base);
int zMakeOutputUnitStatusCode(int code, char *base);
int zMakeInserterUnitStatusCode(int code, char *base);
int zMakeCleanWebStatusCode(int code, char *base);
int zMakeFixingUnitStatusCode(int code, char *base);
int zMakePaperSourceStatusCode(int code, char *base);
int zMakeErrorStatusCode(int code, char *base);

// True when the code is not one of the literal codes of its kind.
bool zCheckFillStringStatus(int code, const int *list, int count);
bool zCheckFillStringStatusForJamStatus(int code);
bool zCheckFillStringStatusForCartridgeStatus(int code);
bool zCheckFillStringStatusForCoverOpenStatus(int code);
bool zCheckFillStringStatusForFinisherOpenStatus(int code);
bool zCheckFillStringStatusForOutputUnitStatus(int code);
bool zCheckFillStringStatusForInserterUnitStatus(int code);
bool zCheckFillStringStatusForCleanWebStatus(int code);
bool zCheckFillStringStatusForFixingUnitStatus(int code);
bool zCheckFillStringStatusForErrorStatus(int code);

// The text of the key prefix + name of the row holding value (or of the first row) into out, a
// 128-byte buffer: at most 127 bytes and a terminator. 0, or -1 when the key or an argument is
// missing.
int GetSubString(BidiCommonRec *record, const NameRow *table, int count, const char *prefix,
                 int value, char *out);

// The fillers.
int zJamStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zCoverOpenStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zCartridgeStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zOutputUnitStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zInserterUnitStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zPaperStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zPaperSourceStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);
int zServiceErrorStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub);

namespace zv::comm {

// Whether a template holds only the conversions of kinds: 's' a text, 'd' an integer, in order,
// at most one conversion per kind letter.
bool TemplateTakes(std::string_view format, std::string_view kinds);

// The locale part of the message file's folder: a checked locale with ".UTF-8", or
// "en_US.UTF-8".
std::string MessageLocaleFolder(const char *locale);

}  // namespace zv::comm

#endif
