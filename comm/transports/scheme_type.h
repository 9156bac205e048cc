/*
 * Classification of transport URIs by their scheme prefix. Built into the communication front end
 * and the web-service plug-in, which both export these three names.
 */
#ifndef ZV_COMM_TRANSPORTS_SCHEME_TYPE_H
#define ZV_COMM_TRANSPORTS_SCHEME_TYPE_H

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SchemeType;

enum {
    SCHEME_FILE_OR_VENDOR_USB = -2, /* "zvfile", "file", "zvusb" */
    SCHEME_UNKNOWN = -1,
    SCHEME_USB = 0,            /* "usb" */
    SCHEME_NETWORK = 1,        /* "lpd", "socket", "ipp" (and IPPS), "zvip" */
    SCHEME_DNSSD = 2,          /* "dnssd", "mdns" */
    SCHEME_MULTI_USB = 3,      /* "multi_usb_lumo" */
    SCHEME_USB_SOCKET = 4,     /* "sock_usb_lumo" */
    SCHEME_WEB_SERVICE = 5,    /* "websrv_lumo" */
    SCHEME_WEB_SERVICE_WQ = 6, /* "websrv_wq_lumo" */
    SCHEME_USB_CDC = 8         /* "lumo_usb_cdc" */
};

ZV_EXPORT SchemeType getSchemeType(const char *uri);
ZV_EXPORT int checkServiceTypeIsKvousb(const char *uri);
ZV_EXPORT int checkVenderBackend(void);

#ifdef __cplusplus
}
#endif

#endif
