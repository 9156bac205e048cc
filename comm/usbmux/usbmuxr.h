// The USB multi-channel plug-in (libcomm_usbmuxr.so): the job plug-in and the administrative
// plug-in of the USB link, both over the one port of the process, `g_usbport`.
#ifndef ZV_COMM_USBMUX_USBMUXR_H
#define ZV_COMM_USBMUX_USBMUXR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The CUPS job that jobStart found processing; 0 until then. */
extern int32_t curJobId;

#ifdef __cplusplus
}

namespace zv::usbmux {

// Whether the value of "USEZORVANUKTBACKEND" asks for the backend relay: "YES" in any case.
bool BackendChosen(const char *value);

}  // namespace zv::usbmux
#endif

#endif
