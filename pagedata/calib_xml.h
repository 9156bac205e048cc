// The calibration XML file as the packet module program writes it: a small item reader on
// libxml2 (an item is an element of that name, its first child element carries the value) and
// the readers that copy the items into the colour API's calibration records.
#ifndef ZV_PAGEDATA_CALIB_XML_H
#define ZV_PAGEDATA_CALIB_XML_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "colour/calib_records.h"

namespace zv::pagedata {

// Largest calibration file read; a bigger one is not a calibration file.
inline constexpr std::size_t kCalibXmlMaxBytes = 8u << 20;
// Fixed reads of the colour-table engine: soft tables and curves are padded to these.
inline constexpr std::size_t kSoftTableBytes = 32648;
inline constexpr std::size_t kSoftTableShortBytes = 8192;
inline constexpr std::size_t kCurveBytes = 20;

struct XmlReader;

// The calibration steps' one error line: "ERROR: src = <source>, line = <line>, err = <err>".
void LogCalibError(const char *source, int line, int err);

// Parses the file at `path` (opened without following links, at most kCalibXmlMaxBytes, no
// network, no entities); null on any failure, with a log line.
XmlReader *zvxmlwrapGet_New(const char *path);
// The same over bytes in memory.
XmlReader *zvxmlwrapGet_NewFromMemory(std::span<const uint8_t> bytes);
// 0, or 1 without a reader.
int zvxmlwrapGet_Destroy(XmlReader *reader);
// 1 when an element `name` exists. The value is 0 when it has no text.
int zvxmlwrapGet_Integer(XmlReader *reader, const char *name, int32_t *value, int flag);
int zvxmlwrapGet_Byte(XmlReader *reader, const char *name, uint8_t *value, int flag);
// The Base64 value in a new malloc'd buffer; none and 0 for an empty value. A value that does
// not decode counts as not found.
int zvxmlwrapGet_Binary(XmlReader *reader, const char *name, void **data, std::size_t *length);

// Lenient Base64 of the calibration file: line feeds removed, groups of four, characters outside
// the alphabet add nothing. 0 with a new malloc'd block (zero-terminated), 1 on failure.
int util_decodeBase64(const char *text, char **data, int *length);

// The 14 binary items into `calib` (fields of missing items stay none); closes the reader.
void zGetCalibrationData(XmlReader *reader, ZRCalib3 *calib);
// The same into the version-3 record, whose first members are those of ZRCalib3.
void zGetCalibrationData(XmlReader *reader, ZRCalib4 *calib);
// The 22 items in table order; 0 at the first missing one. The reader stays open.
int zGetCalibrationData_Mirva(XmlReader *reader, ZRCalib4 *calib);
// The user-calibration items into calib->pUserCalibInfo; 0 if any was missing. Closes the reader.
int zGetCalibrationData_Calib4(XmlReader *reader, ZRCalib4 *calib);

}  // namespace zv::pagedata

#endif
