// Marks an entry point as part of a deliverable's API. Every library is built with hidden
// visibility; the deliverable's version script then decides which of these names it exports.
#ifndef ZV_BASE_EXPORT_H
#define ZV_BASE_EXPORT_H

#define ZV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZV_EXPORT_C extern "C" ZV_EXPORT
#else
#define ZV_EXPORT_C ZV_EXPORT
#endif

#endif
