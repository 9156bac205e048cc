#include "pkmodule/page_info.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "pkmodule/model_method.h"

namespace zvpipe {
namespace {

// The decimal value of an option (leading digits, 0 without any), or none when absent.
std::optional<long long> zPageInfoNumber(const OptionList *options, std::string_view key) {
    const auto text = option_value(options, key);
    if (!text) return std::nullopt;
    return std::strtoll(text->c_str(), nullptr, 10);
}

// True when an option is present and equals `expected` without regard to case.
bool zPageInfoValueIs(const OptionList *options, std::string_view key, const char *expected) {
    const auto value = option_value(options, key);
    return value && ::strcasecmp(value->c_str(), expected) == 0;
}

}  // namespace

void page_info_from_options(const OptionList *options, PageInfo &info) {
    info = PageInfo{};
    const auto text_or = [options](std::string_view key, std::string_view fallback) {
        return option_value(options, key).value_or(std::string(fallback));
    };
    set_page_info_field(info.page_name, text_or("PageSize", "A4"));
    set_page_info_field(info.page_orient, text_or("Orientation", "portrait"));
    set_page_info_field(info.resolution, text_or("Resolution", "600"));
    const auto colour = option_value(options, "ZVColorMode");
    set_page_info_field(info.color_mode, !colour || *colour == "mono" ? "gray" : "color");

    const long long model_method = zPageInfoNumber(options, "ZVModelMethod").value_or(0);
    const auto media = option_value(options, "MediaType");
    if ((model_method & kMMMediaTypeInPageInfo) != 0 && media &&
        (zPageInfoValueIs(options, "InputSlot", "Auto") ||
         zPageInfoValueIs(options, "InputSlot", "Manual"))) {
        set_page_info_field(info.media_type, *media);
    }
    if ((model_method & kMMTonerSavingInPageInfo) != 0) {
        set_page_info_field(info.toner_save, text_or("ZVTonerSaving", ""));
    }
    set_page_info_field(info.bind_edge, text_or("BindEdge", "Left"));

    // The shift is a number of millimetres, fractions included; above the maximum gutter the
    // gutter is sent, below 0 nothing, else the text as the job gave it.
    const auto shift_text = option_value(options, "ZVBindEdgeShift");
    const double shift = shift_text ? std::strtod(shift_text->c_str(), nullptr) : -1;
    const long long max_gutter = zPageInfoNumber(options, "ZVMaxGutter").value_or(30);
    if (!shift_text || shift < 0) {
        set_page_info_field(info.bind_edge_shift, "0");
    } else if (shift > static_cast<double>(max_gutter)) {
        set_page_info_field(info.bind_edge_shift, std::to_string(static_cast<int>(max_gutter)));
    } else {
        set_page_info_field(info.bind_edge_shift, *shift_text);
    }

    const auto duplex = option_value(options, "Duplex");
    const bool simplex = !duplex || ::strcasecmp(duplex->c_str(), "None") == 0 ||
                         ::strcasecmp(duplex->c_str(), "False") == 0;
    set_page_info_field(info.duplex, simplex ? "False" : "True");
}

}  // namespace zvpipe
