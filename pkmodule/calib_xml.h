// The calibration XML file ("ZVXML"): the calibration record that the information service filled,
// written into the queue's printer-information cache folder for the page data generator to read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devinfo/info_api.h"
#include "pkmodule/calib_path.h"

// The largest calibration table depth written: 8 << 16 bytes (512 KiB) per table.
inline constexpr unsigned long kMaxCalibrationDepth = 16;

// Standard Base64 with "=" padding and no line breaks.
std::string calib_base64(std::span<const unsigned char> bytes);

// Appends one item: opening name tag, opening value tag, value, closing value tag, closing name
// tag. 0, or -1 when a tag is null (nothing appended then).
int z_WriteXml(std::string &out, std::string_view value, const char *name_open,
               const char *name_close, const char *value_open, const char *value_close);

// The whole file text for a record; none when the record cannot be written (no record, no
// USERCALIBINFO block with tables to read, or a table depth above kMaxCalibrationDepth).
std::optional<std::string> calib_xml_text(const ZRCalib4 &record);

// Writes the record to `path` (in the cache folder of the queue named by "PRINTER", whose two
// folder levels are made when missing). 0 when the whole file is in place, else -1.
int make_xmldata(const ZRCalib4 *record, const char *path);
