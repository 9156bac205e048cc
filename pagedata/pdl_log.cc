/*
 * Writes the generator's failure lines through the base log helpers; pdlFail sets errorno after
 * the line is written, so logging cannot change it.
 */
#include "pagedata/pdl_log.h"

#include <string>

#include "base/log_line.h"
#include "pagedata/printer_context.h"

void pdlLogError(const char *unit, int line, int err) {
    zv::base::WriteErrorLine(unit, line, err);
}

void pdlLogReason(const char *text) {
    zv::base::WriteLogLine(std::string("ERROR: ") + text);
}

int pdlFail(int err, const char *unit, int line) {
    if (unit != nullptr) pdlLogError(unit, line, err);
    errorno = err;
    return -1;
}
