/*
 * Choice, loading and unloading of the job and administrative plug-ins, the built-in
 * administrative tables, and one wrapper per administrative slot for the request handlers.
 */
#ifndef ZV_COMM_LINKER_PLUGIN_TABLES_H
#define ZV_COMM_LINKER_PLUGIN_TABLES_H

#include "comm/common/comm_context.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t selectJobPluginAuto(const char *transportUri, int32_t mode);
int32_t selectAdminPluginAuto(const char *transportUri, int32_t mode);

/* New path "<folder>/Bidi/<file>" (malloc'd), or null for a type without a file, a null folder or
 * a path that does not fit 2048 bytes. */
char *makePathOfJobPlugin(int32_t type, const char *driverFolder);
char *makePathOfAdminPlugin(int32_t type, const char *driverFolder);

JobFunctionTable *loadJobAPI(int32_t type, const char *driverFolder);
void unloadJobAPI(JobFunctionTable *table);
AdminFunctionTable *loadAdminAPI(int32_t type, const char *driverFolder);
void unloadAdminAPI(AdminFunctionTable *table);

/* Slot wrappers, exported for the request handlers: -1 without context, table or entry; otherwise
 * the entry's result. Slot 3 is reached through commAdminGetStatus instead (its wrapper stays
 * internal). */
#define ZV_ADMIN_WRAPPER_DECL(entry, wrapper, params, args) \
    ZV_EXPORT int32_t wrapper ZV_ADMIN_PARAMS_WITH_CONTEXT params;
ZV_ADMIN_ENTRIES(ZV_ADMIN_WRAPPER_DECL)
#undef ZV_ADMIN_WRAPPER_DECL

#ifdef __cplusplus
}
#endif

#endif
