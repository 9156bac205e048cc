// Attribute texts, calibration requests, page-information texts and data counts from the pipes.
#include <cstdint>
#include <string>

#include "pkmodule/option_list.h"
#include "pkmodule/pipe_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    OptionList *list = nullptr;
    parse_option(&list, text.c_str());
    option_list_free(list);
    zvpipe::parse_calib_request(std::span(data, size));
    zvpipe::PageInfo info{};
    zvpipe::parse_page_info(text, &info);
    long count = 0;
    zvpipe::parse_data_count(std::span(data, size), &count);
    return 0;
}
