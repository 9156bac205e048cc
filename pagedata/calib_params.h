// The job's calibration record: built at job start from the calibration XML file that the packet
// module program wrote into the queue's printer-information cache, in the colour API's form for
// the job's calibration type, and handed to the colour-table start.
#ifndef ZV_PAGEDATA_CALIB_PARAMS_H
#define ZV_PAGEDATA_CALIB_PARAMS_H

#include <cstddef>
#include <optional>
#include <string>

#include "colour/calib_records.h"
#include "frontend/pdl_interface.h"
#include "pagedata/calib_xml.h"

struct PrinterContext;

namespace zv::pagedata {

// Folder of the shipped default calibration files.
inline constexpr char kDefaultCalibFolder[] = "/usr/share/zvpkbidir/";
// Room for the default file's path, terminator included.
inline constexpr std::size_t kDefaultCalibPathRoom = 255;

// The queue's calibration cache file ("PRINTER" and "ZV_PrinterInfo_Path" as plain names).
std::optional<std::string> zCreateXMLFilePath(const PrinterContext *context);
// The default file named by "ZV_PrinterInfo_DefaultPath" (a plain name, the path in its room).
std::optional<std::string> zCreateDefaultXMLFilePath(const OptionlistEntry *options);

// Opens the cache file, else the default file. A cache file that does not parse clears the
// context's printer-information name, so that it is never deleted.
XmlReader *zXmlInfoReadFile(PrinterContext *context, const OptionlistEntry *options);

// Builds the calibration record of the job's type into device->calibrationData (the context keeps
// it, with its record version, until ReleaseCalibRecord) and deletes the cache file when
// calibStatus says the packet module program wrote it (0). 1, or 0 when the job cannot start.
int GetORDOParam(PrinterContext *context, const OptionlistEntry *options, ZROEFDev *device,
                 int reserved, int calibStatus);

// Frees the record the context keeps, if any.
void ReleaseCalibRecord(PrinterContext *context);

// Default records, malloc'd as the colour API's zrctFreeCalib releases them.
ZRCalib4 *zCreateCalib4();
USERCALIBINFO *zCreateUserCalibInfo();

}  // namespace zv::pagedata

#endif
