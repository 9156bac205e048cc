/*
 * The serial I/O loader plug-in (libcomm_lumozrior.so): the transport hook forwarded to the
 * zriolib* functions of the serial I/O library that the device address names (the driver
 * folder's "Bidi/libzrio_usb_cdcr.so" for "lumo_usb_cdc://"), or to the backend relay's USB
 * family when the process runs under the vendor backend ("DEVICE_URI" beginning with
 * "zorvanuktnet").
 */
#ifndef ZV_COMM_TRANSPORTS_LUMOZRIO_H
#define ZV_COMM_TRANSPORTS_LUMOZRIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The I/O library's entry points in slot order after its handle (null for the relay). The open
   slot's third argument is the library's information block, which the hook never supplies. */
typedef struct ZrioLibraryTable {
    void *library;
    void *(*zriolibCreate)(const char *address);
    int (*zriolibOpen)(void *context, int channel, void *info, void **information, int timeout);
    int (*zriolibRead)(void *context, int channel, void *buffer, int32_t *length, int timeout);
    int (*zriolibEventRead)(void *context, int channel, void **buffer, int32_t *length,
                            int timeout);
    int (*zriolibWrite)(void *context, int channel, const void *data, int32_t *length, int timeout);
    int (*zriolibClose)(void *context, int channel);
    void (*zriolibDestroy)(void *context);
} ZrioLibraryTable;

#ifdef __cplusplus
}

namespace zv::comm {

// The table for an I/O library path: the relay under the vendor backend, otherwise the library
// loaded with every name bound at once; null when the path is null, the library cannot be
// loaded or lacks one of the seven names.
ZrioLibraryTable *z_LoadZRIOLibrary(const char *path);
// Unloads the library (when there is one) and frees the table; null is ignored.
void z_FreeZRIOLibrary(ZrioLibraryTable *table);

}  // namespace zv::comm
#endif

#endif
