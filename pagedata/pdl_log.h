// Failure lines of the page data generator on standard error, and the one way a step of the
// generator fails.
#ifndef ZV_PAGEDATA_PDL_LOG_H
#define ZV_PAGEDATA_PDL_LOG_H

// Writes the generator's failure line for a source unit, line and error value.
void pdlLogError(const char *unit, int line, int err);

// Writes "ERROR: " and a text naming why a job cannot go on, as one line.
void pdlLogReason(const char *text);

// Leaves err in errorno and returns -1. With a unit, the failure line for unit, line and err is
// written first.
int pdlFail(int err, const char *unit = nullptr, int line = 0);

#endif
