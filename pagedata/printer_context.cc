/*
 * Defines the two process-wide globals; errorno starts at 0, which no PdlError uses.
 */
#include "pagedata/printer_context.h"

int errorno = 0;
PrinterContext *g_pdlprinterlist = nullptr;
