/*
 * Marks the C entry points of the communication libraries as visible. Every library is built with
 * hidden visibility; a deliverable's version script then decides which of these names it exports.
 */
#ifndef ZV_COMM_COMMON_ZV_EXPORT_H
#define ZV_COMM_COMMON_ZV_EXPORT_H

#define ZV_EXPORT __attribute__((visibility("default")))

#endif
