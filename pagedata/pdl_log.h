// Failure lines of the page data generator on standard error.
#ifndef ZV_PAGEDATA_PDL_LOG_H
#define ZV_PAGEDATA_PDL_LOG_H

// Writes the generator's failure line for a source unit, line and error value.
void pdlLogError(const char *unit, int line, int err);

// Writes "ERROR: " and a text naming why a job cannot go on, as one line.
void pdlLogReason(const char *text);

#endif
