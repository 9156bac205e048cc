// Writers of the page-data command stream: each builds one command from the printer context and
// hands it to the packet-module client; the page-level ones are also kept for host copies.
//
// Every writer returns 1 when its command was handed over and 0 otherwise (a missing context, a
// value the command cannot carry, or a failed hand-over, which leaves errorno at -2).
#ifndef ZV_PAGEDATA_PDRQL_WRITERS_H
#define ZV_PAGEDATA_PDRQL_WRITERS_H

#include <cstdint>
#include <span>

#include "pagedata/rql_stream.h"

struct PrinterContext;
struct FormInfo;

// Hands bytes to the client's page data; 1, or 0 with errorno -2.
int pdWrite(PrinterContext *context, std::span<const uint8_t> bytes);
// Sends what the client has staged; 1, or 0 with errorno -2.
int pdFlush(PrinterContext *context);
// Starts holding page data back: what pdWrite and pdFlush are given stays in the context until
// pdReleasePage, or goes with pdDropPage.
void pdHoldPage(PrinterContext *context);
// Hands the held page to the client in the order it was written, flushes included, and stops
// holding; 1, or 0 with errorno -2.
int pdReleasePage(PrinterContext *context);
// Drops the held page, and the commands it added to the host-copy store, and stops holding.
void pdDropPage(PrinterContext *context);

int pdrqlBeginJob(PrinterContext *context, uint16_t resolution);
int pdrqlEndJob(PrinterContext *context);
int pdrqlBeginMedia(PrinterContext *context, int32_t paperIndex, int32_t mediaType, uint8_t duplex);
int pdrqlEndMedia(PrinterContext *context);
int pdrqlSetPaperSource(PrinterContext *context);
int pdrqlBeginPage(PrinterContext *context, const FormInfo *pageForm);
int pdrqlEndPage(PrinterContext *context);
int pdrqlBlankPage(PrinterContext *context);
int pdrqlPrepareHalftoneImage(PrinterContext *context);
int pdrqlPrepareHalftoneImageForDigreg(PrinterContext *context);
int pdrqlTransferHalftoneImage(PrinterContext *context, uint16_t width, uint16_t lines, int16_t x,
                               int16_t y, uint16_t compression, uint32_t size, const uint8_t *data);

// Job header: BeginJob, BeginMedia, SetPaperSource from the job form.
int pdrql_prtInit(PrinterContext *context, const FormInfo *jobForm);
// Job trailer: EndMedia, EndJob.
int pdrql_prtEnd(PrinterContext *context);
int pdrql_pageInit(PrinterContext *context, const FormInfo *pageForm);
int pdrql_pageEnd(PrinterContext *context);
int pdrql_prtBlankPage(PrinterContext *context);

// Keeps a copy of written bytes for host copies; on failure ends host copying for the job.
void pdrql_data_list_add(PrinterContext *context, std::span<const uint8_t> bytes, uint32_t kind);
// Drops every kept command.
void pdrql_data_list_free(PrinterContext *context);

// Length of the registration form plus one, or -1 without a context or a writable record.
int getDigregParameterSize(const PrinterContext *context);

// The model's band compression kind, or 0 for a context without a model.
int32_t pdlCompressKind(const PrinterContext *context);
// The device version in force: the "ZV_PDL_CV" replacement when non-zero, else the model's.
uint32_t pdlDeviceVersion(const PrinterContext *context);

#endif
