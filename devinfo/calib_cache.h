// Calibration entries fetched from the printer and the cache files that keep their data: the
// entry request is sent every time, the large data block only when the printer's handle or time
// stamp for the entry changed.
#ifndef ZV_DEVINFO_CALIB_CACHE_H
#define ZV_DEVINFO_CALIB_CACHE_H

#include <stdint.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "devinfo/info_session.h"

namespace zv::devinfo {

// A curve of an entry: a malloc'd block (at least kCurveMinimum bytes, zero-padded) or none.
struct DhalfCurve {
    int64_t length = 0;  // the real length the printer sent
    void *data = nullptr;
};

// One calibration entry as the printer reports it.
struct DhalfInfo {
    int64_t handle = 0;
    int64_t size = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t character = 0;
    int64_t type = 0;
    DhalfCurve yellow, magenta, cyan, black;
    DhalfCurve yellowLite, magentaLite, cyanLite, blackLite;
    int64_t resolutionType = 0, resolutionX = 0, resolutionY = 0;
    int64_t densityCharacteristic = 0;
    int64_t targetMediumType = 0;
    int64_t inputDataDepth = 0;
    int64_t halftoneOutputDataDepth = 0;
};

// The colour engine reads this many bytes of every current and lite curve.
inline constexpr int64_t kCurveMinimum = 20;
// The file kind of the name builders: the data file; any other value is the entry file.
inline constexpr int kCalibDataFile = 1;

// Frees the eight curves of an entry and clears them.
void FreeDhalfCurves(DhalfInfo &info);

// A request document of number items, in order; none when the writer fails.
std::optional<std::string> NumberRequest(
    BidiHandle bidi, std::initializer_list<std::pair<const char *, long>> items);

int64_t zGetDhalfData(BidiHandle bidi, ZvXmlReader *reader, const char *name, DhalfCurve *out);
int64_t zGetDhalfInfo(InfoSessionRec *session, const char *reply, int64_t length, DhalfInfo *out,
                      uint64_t flags);
int64_t zGetCalibrationData(InfoSessionRec *session, int64_t handle, const char *reply,
                            int64_t length, void **data, int64_t *dataLength);
int64_t zGetAndSaveCalibrationData(InfoSessionRec *session, const DhalfInfo &info,
                                   const std::string &dataFile, void **data, int64_t *dataLength);
bool zCheckObjectHandleAndCalibTimeStamp(const DhalfInfo &fresh, const DhalfInfo &cached);
int64_t zMakeCalib4InfoFileName(InfoSessionRec *session, int64_t downloadType, int kind,
                                int64_t halftoneType, int64_t resolutionX, int64_t resolutionY,
                                int64_t mediumType, int64_t densityCharacteristic,
                                std::string *name);
int64_t zMakeCalib3InfoFileName(InfoSessionRec *session, int64_t downloadType, int kind,
                                int64_t halftoneType, std::string *name);
// Operation 0: whether the file exists (a, b unused); 1: read (a: char ** out, b: length out);
// 2: write (a: const char * contents, b: length in, count written out).
bool zCalibInfoFileAccess(InfoSessionRec *session, const char *path, int operation, void *a,
                          int64_t *b);
int64_t zGetCalibrationInfoCommon(InfoSessionRec *session, int64_t downloadType,
                                  int64_t halftoneType, int64_t resolutionX, int64_t resolutionY,
                                  int64_t mediumType, int64_t densityCharacteristic, DhalfInfo *out,
                                  void **data, int64_t *dataLength, uint64_t flags,
                                  const std::string &entryFile, const std::string &dataFile);
int64_t zGetCalibration4Info(InfoSessionRec *session, int64_t downloadType, int64_t halftoneType,
                             int64_t resolutionX, int64_t resolutionY, int64_t mediumType,
                             int64_t densityCharacteristic, DhalfInfo *out, void **data,
                             int64_t *dataLength, uint64_t flags);
int64_t zGetCalibration3Info(InfoSessionRec *session, int64_t downloadType, int64_t halftoneType,
                             DhalfInfo *out, void **data, int64_t *dataLength, uint64_t flags);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_CALIB_CACHE_H
