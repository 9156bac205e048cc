/*
 * The VLPD URI builder: turns a CUPS or transport device URI and the driver folder into the VLPD
 * URI by which the plug-ins address a printer (link prefix, address, "/PDLType=", PDL word).
 */
#ifndef ZV_COMM_LINKER_VLPD_URI_H
#define ZV_COMM_LINKER_VLPD_URI_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 with a new text (malloc'd, owned by the caller) stored through vlpdUri; -1 with nothing. */
int createUriForVlpd(const char *driverFolder, const char *deviceUri, char **vlpdUri);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <string_view>

namespace zv::comm {

// The VLPD URI of a device URI for a driver folder, or nothing when none can be made.
std::optional<std::string> VlpdUriFor(std::string_view driverFolder, std::string_view deviceUri);

}  // namespace zv::comm
#endif

#endif
