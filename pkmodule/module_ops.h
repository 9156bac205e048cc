// The module record of the packet module program: one job's attributes, the page data waiting for
// its data packet, and the operations that serve the pipe commands by writing the job stream
// through the information service.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devinfo/info_api.h"
#include "pkmodule/job_stream.h"
#include "pkmodule/option_list.h"
#include "pkmodule/pipe_protocol.h"

using zvpipe::PageInfo;

// The module record; made zero-filled by zvpkmodNew.
struct ZvpkModule {
    int32_t format;
    int32_t output;
    OptionList *options;
    SendDataBuffer data;  // page data not yet sent, and the bytes sent in full data packets
    uint32_t pages;
    uint32_t copies;
    uint32_t color;
    CommonParams com;
    InfoSession session;
    // Set by the first packet write that failed: the job stream is broken from there on, so no
    // later data, flush, next-page or end command reports success.
    bool write_failed;
};

ZvpkModule *zvpkmodNew(int format, int output);
void zvpkmodDestroy(ZvpkModule *module);
int zvpkmodSetJobAttr(ZvpkModule *module, const char *text);
int zvpkmodSetDocAttr(ZvpkModule *module, const char *text);
int zvpkmodSetPageAttr(ZvpkModule *module, const char *text);
int zvpkmodStartOutput(ZvpkModule *module);
int zvpkmodSendData(ZvpkModule *module, const uint8_t *bytes, std::size_t count);
int zvpkmodFlushSendData(ZvpkModule *module);
int zvpkmodEndOutput(ZvpkModule *module);
int zvpkmodNextPage(ZvpkModule *module);
int zvpkmodGetPageInfo(ZvpkModule *module, PageInfo *info);
int zvpkmodGetCalibData(ZvpkModule *module, OptionListItem *request);
int zvpkmodGetDigregData(ZvpkModule *module, DigregGapData *gaps);
int zvpkmodSetTime(ZvpkModule *module);

struct ZvpkModuleDeleter {
    void operator()(ZvpkModule *module) const { zvpkmodDestroy(module); }
};
using ZvpkModulePtr = std::unique_ptr<ZvpkModule, ZvpkModuleDeleter>;

// A calibration request chain (name/value records in order) built from the pairs of command 20.
class CalibRequestChain {
public:
    explicit CalibRequestChain(const std::vector<zvpipe::CalibPair> &pairs);
    // The first record, or null for no pairs.
    OptionListItem *head() { return items_.empty() ? nullptr : items_.data(); }

private:
    std::vector<std::vector<char>> texts_;
    std::vector<OptionListItem> items_;
};

// Serves the pipe commands with the module operations.
class ModuleCommands final : public zvpipe::CommandHandler {
public:
    explicit ModuleCommands(ZvpkModule &module) : module_(module) {}
    int start_output() override;
    int end_output() override;
    int set_attributes(uint16_t code, const char *text) override;
    int send_data(std::span<const uint8_t> bytes) override;
    std::span<uint8_t> data_space() override;
    int data_received(std::size_t count) override;
    int flush_send_data() override;
    int next_page() override;
    int get_page_info(PageInfo *info) override;
    int get_calib_data(const std::vector<zvpipe::CalibPair> &pairs) override;
    int get_digreg_data(zvpipe::RegistrationGaps *gaps) override;
    int set_time() override;

private:
    ZvpkModule &module_;
};
