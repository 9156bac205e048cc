// Where the calibration XML file of a queue lies. The packet module program writes it there and
// the page data generator reads and deletes it there; both build the path here, from names that
// must each stay one plain path component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The printer-information cache root; each queue has a folder below it.
inline constexpr std::string_view kPrinterInfoFolder = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/";

// True for a name that can stand as one path component (not empty, ".", "..", no "/").
bool safe_path_component(std::string_view name);

// The cache file of a queue: root + queue + "/" + name + ".xml"; none when either is unsafe.
std::optional<std::string> calib_xml_path(std::string_view queue, std::string_view name,
                                          std::string_view root = kPrinterInfoFolder);
