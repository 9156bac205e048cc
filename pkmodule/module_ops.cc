#include "pkmodule/module_ops.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "pkmodule/binder.h"
#include "pkmodule/calib_xml.h"
#include "pkmodule/document.h"
#include "pkmodule/job_params.h"
#include "pkmodule/log.h"
#include "pkmodule/page_info.h"

namespace {

// The decimal value of an option (leading digits, 0 without any), or none when absent.
std::optional<long long> zNumber(const OptionList *options, std::string_view key) {
    const auto text = option_value(options, key);
    if (!text) {
        return std::nullopt;
    }
    return std::strtoll(text->c_str(), nullptr, 10);
}

// Closes the debug file of the job, when one is open.
void zCloseDebugFile(ZvpkModule *module) {
    if (module->com.debug_fd > 0) {
        ::close(module->com.debug_fd);
    }
    module->com.debug_fd = 0;
}

// The number of bytes a chain holds.
long zChainBytes(const buflist *chain) {
    long total = 0;
    for (const buflist *node = chain; node != nullptr; node = node->next) {
        if (node->data != nullptr && node->size > 0) {
            total += node->size;
        }
    }
    return total;
}

// Writes one packet list and remembers a failure for the rest of the job. A debug copy that the
// disk refuses or cuts is logged once and given up; the job itself goes on.
bool zWriteList(ZvpkModule *module, const buflist *chain) {
    if (write_packet_list(module->session, chain, 0) != 0) {
        module->write_failed = true;
        return false;
    }
    if (module->com.debug_fd > 0 &&
        write_debug_copy(chain, module->com.debug_fd) != zChainBytes(chain)) {
        ErrorPrint("DEBUG: The debug copy of the job packets could not be written in full\n");
        zCloseDebugFile(module);
    }
    return true;
}

}  // namespace

// A zero-filled module record.
ZvpkModule *zvpkmodNew(int format, int output) {
    auto *module = new (std::nothrow) ZvpkModule{};
    if (module == nullptr) {
        ErrorPrint("DEBUG: zvpkmodNew malloc error \n");
        return nullptr;
    }
    module->format = format;
    module->output = output;
    return module;
}

// Frees the record with its option list and debug file (the session belongs to the caller).
void zvpkmodDestroy(ZvpkModule *module) {
    if (module == nullptr) {
        return;
    }
    option_list_free(module->options);
    zCloseDebugFile(module);
    delete module;
}

// Adds the items of a job or document attribute text to the options.
int zvpkmodSetJobAttr(ZvpkModule *module, const char *text) {
    if (module == nullptr || text == nullptr) {
        return -1;
    }
    parse_option(&module->options, text);
    return 0;
}

// Document attributes land in the same list as job attributes.
int zvpkmodSetDocAttr(ZvpkModule *module, const char *text) {
    return zvpkmodSetJobAttr(module, text);
}

// Adds the items of a page attribute text to the options.
int zvpkmodSetPageAttr(ZvpkModule *module, const char *text) {
    return zvpkmodSetJobAttr(module, text);
}

// Builds the job, binder and document headers and the execute-method packets and writes them.
int zvpkmodStartOutput(ZvpkModule *module) {
    if (module == nullptr) {
        return -1;
    }
    const OptionList *options = module->options;
    zCloseDebugFile(module);
    set_com_params(options, &module->com);
    const CommonParams &com = module->com;
    JobParams job;
    set_job_params(options, com, &job);
    BinderParams bind;
    set_bind_params(options, com, &bind);
    DocumentParams doc;
    set_doc_params(options, com, module->format, &doc);

    ZvpkDocHeaderPtr document = create_zvpk_doc_header(doc, com);
    ZvpkBindHeaderPtr binder;
    if (document) {
        binder = create_zvpk_bind_header(bind, job, job.doc_name_mark, document, com);
    }
    ZvpkJobHeaderPtr header;
    if (binder) {
        header = create_zvpk_job_header(job, static_cast<uint16_t>(bind.copies), binder, com);
    }
    BuflistPtr exec;
    if (com.execute_method != 0) {
        ExecMethodParams params;
        set_exec_method_params(options, com, &params);
        exec.reset(create_execute_method(params, com));
    }
    module->copies = bind.copies;
    module->color = job.color;
    if (!header) {
        ErrorPrint("DEBUG:StartOutput  output_header_error\n");
        return -1;
    }
    if (!zWriteList(module, header->chain.get()) ||
        !zWriteList(module, header->binder->chain.get()) ||
        !zWriteList(module, header->binder->document->chain.get()) ||
        !zWriteList(module, exec.get())) {
        ErrorPrint("DEBUG:StartOutput  output_header_error\n");
        return -1;
    }
    return 0;
}

namespace {

// Hands one data packet of the module's buffer to the service; once a write has failed, no
// further packet is written.
int zSendPacket(void *context, const buflist *packet) {
    auto *module = static_cast<ZvpkModule *>(context);
    if (module->write_failed || !zWriteList(module, packet)) {
        return -1;
    }
    return 0;
}

}  // namespace

// Gathers page data into full data packets and sends each as it fills.
int zvpkmodSendData(ZvpkModule *module, const uint8_t *bytes, std::size_t count) {
    if (module == nullptr || (count > 0 && bytes == nullptr) || module->write_failed) {
        return -1;
    }
    return module->data.append(std::span(bytes, count), module->com, zSendPacket, module);
}

// Sends the held bytes (possibly none) as a data packet that more data follows.
int zvpkmodFlushSendData(ZvpkModule *module) {
    if (module == nullptr || module->write_failed) {
        return -1;
    }
    return module->data.flush(module->com, zSendPacket, module);
}

// Sends the last data packet and the document, binder and job end packets.
int zvpkmodEndOutput(ZvpkModule *module) {
    if (module == nullptr || module->write_failed) {
        return -1;
    }
    const CommonParams &com = module->com;
    if (module->data.finish(com, zSendPacket, module) != 0) {
        return -1;
    }
    module->pages += 1;

    const uint32_t impressions = module->copies * module->pages;
    ZvpkDocFooterPtr document = create_zvpk_doc_footer(com);
    ZvpkBindFooterPtr binder;
    if (document) {
        binder = create_zvpk_bind_footer(document, impressions, com);
    }
    ZvpkJobFooterPtr footer;
    if (binder) {
        footer =
            create_zvpk_job_footer(binder, impressions, module->data.total(), module->color, com);
    }
    if (!footer) {
        ErrorPrint("DEBUG: EndOutput output_footer Error\n");
        return -1;
    }
    if (!zWriteList(module, footer->binder->document->chain.get()) ||
        !zWriteList(module, footer->binder->chain.get()) ||
        !zWriteList(module, footer->chain.get())) {
        ErrorPrint("DEBUG: EndOutput output_footer Error\n");
        return -1;
    }
    return 0;
}

// Counts one more page.
int zvpkmodNextPage(ZvpkModule *module) {
    if (module == nullptr || module->write_failed) {
        return -1;
    }
    module->pages += 1;
    return 0;
}

// Fills the page information from the options.
int zvpkmodGetPageInfo(ZvpkModule *module, PageInfo *info) {
    if (module == nullptr || info == nullptr) {
        return -1;
    }
    zvpipe::page_info_from_options(module->options, *info);
    return 0;
}

// Fetches calibration data through the service and writes it to the calibration XML file.
int zvpkmodGetCalibData(ZvpkModule *module, OptionListItem *request) {
    if (module == nullptr) {
        return -1;
    }
    const OptionList *options = module->options;
    const auto calib_kind = zNumber(options, "ZVOptCalibType");
    if (!calib_kind) {
        return -1;
    }
    if (*calib_kind != 5) {
        ErrorPrint("Calibration Type is not Type4Plus");
        return -1;
    }
    const auto calibration_type = option_value(options, "ZVInfo_CalibrationType");
    if (!calibration_type) {
        return -1;
    }

    // The service needs the USERCALIBINFO block and room for three table entries behind it.
    std::array<USERCALIBTBL, 3> tables{};
    USERCALIBINFO info{};
    info.lpUserCalibTable = tables.data();
    ZRCalib4 record{};
    record.pUserCalibInfo = &info;

    long result = Info_SimplexDuplex_GetCalib4Info(module->session, request, &record,
                                                   calibration_type->c_str());
    // No more entries exist than the three we gave; a larger count must not lead anyone past them.
    if (info.dwCalibrationTableNum > tables.size()) {
        info.dwCalibrationTableNum = static_cast<uint32_t>(tables.size());
    }
    if (result == 0) {
        const char *queue = std::getenv("PRINTER");
        const auto name = option_value(options, "ZV_PrinterInfo_Path");
        const auto path = queue != nullptr && name ? calib_xml_path(queue, *name) : std::nullopt;
        result = path ? make_xmldata(&record, path->c_str()) : -1;
    }
    Info_FreeCalib(INFO_FREECALIB_KIND_CALIB4, &record);
    return static_cast<int>(result);
}

// Reads the registration gaps through the service.
int zvpkmodGetDigregData(ZvpkModule *module, DigregGapData *gaps) {
    if (module == nullptr || gaps == nullptr) {
        return -1;
    }
    return Info_Duplex_GetDigregData(module->session, gaps);
}

// Has the service set the printer's date and time.
int zvpkmodSetTime(ZvpkModule *module) {
    if (module == nullptr) {
        return -1;
    }
    return Info_SendXmlData(module->session, nullptr, 0, nullptr, nullptr,
                            INFO_REQUEST_SET_DEVICE_TIME);
}

// Copies the pairs into owned, zero-terminated texts and links the records in order.
CalibRequestChain::CalibRequestChain(const std::vector<zvpipe::CalibPair> &pairs) {
    for (const auto &[name, value] : pairs) {
        texts_.emplace_back(name.begin(), name.end()).push_back('\0');
        texts_.emplace_back(value.begin(), value.end()).push_back('\0');
    }
    items_.resize(pairs.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i].key = texts_[2 * i].data();
        items_[i].value = texts_[2 * i + 1].data();
        items_[i].next = i + 1 < items_.size() ? &items_[i + 1] : nullptr;
    }
}

// Each command of the pipe protocol goes to its module operation.
int ModuleCommands::start_output() {
    return zvpkmodStartOutput(&module_);
}

int ModuleCommands::end_output() {
    return zvpkmodEndOutput(&module_);
}

int ModuleCommands::set_attributes(uint16_t code, const char *text) {
    switch (code) {
        case zvpipe::kJobAttributes: return zvpkmodSetJobAttr(&module_, text);
        case zvpipe::kDocumentAttributes: return zvpkmodSetDocAttr(&module_, text);
        default: return zvpkmodSetPageAttr(&module_, text);
    }
}

int ModuleCommands::send_data(std::span<const uint8_t> bytes) {
    return zvpkmodSendData(&module_, bytes.data(), bytes.size());
}

// After a failed packet write the bytes go through send_data, which refuses them.
std::span<uint8_t> ModuleCommands::data_space() {
    if (module_.write_failed) {
        return {};
    }
    return module_.data.space();
}

int ModuleCommands::data_received(std::size_t count) {
    return module_.data.commit(count, module_.com, zSendPacket, &module_);
}

int ModuleCommands::flush_send_data() {
    return zvpkmodFlushSendData(&module_);
}

int ModuleCommands::next_page() {
    return zvpkmodNextPage(&module_);
}

int ModuleCommands::get_page_info(PageInfo *info) {
    return zvpkmodGetPageInfo(&module_, info);
}

int ModuleCommands::get_calib_data(const std::vector<zvpipe::CalibPair> &pairs) {
    CalibRequestChain chain(pairs);
    return zvpkmodGetCalibData(&module_, chain.head());
}

int ModuleCommands::get_digreg_data(zvpipe::RegistrationGaps *gaps) {
    DigregGapData data{};
    const int result = zvpkmodGetDigregData(&module_, &data);
    static_assert(sizeof(data) == sizeof(*gaps));
    std::memcpy(gaps->data(), &data, sizeof(data));
    return result;
}

int ModuleCommands::set_time() {
    return zvpkmodSetTime(&module_);
}
