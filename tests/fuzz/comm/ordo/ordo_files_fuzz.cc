// The form, file and file box record parsers, the capability decoders and the fax, user and log
// decoders over arbitrary replies. One source, three targets: ZV_FILES_FAMILY 0 runs the
// per-object Get2 parsers, 1 the capability decoders, 2 the fax, user and log decoders. The first
// byte sets the answered-object count or a split, the second the number of list entries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "comm/ordo/ordo_capability.h"
#include "comm/ordo/ordo_fax_account.h"
#include "comm/ordo/ordo_files.h"

using namespace zv::ordo;

namespace {

[[maybe_unused]] void records(uint8_t answered, uint8_t entries, std::span<const uint8_t> data) {
    std::vector<ordoFormInfo> forms(entries % 8);
    z_GetForm_ForGet2(data, answered, forms);
    for (ordoFormInfo &f : forms) f.formFile = 0x6001;
    z_GetForm_ForGet2_SearchHandleFromFormList(data, answered, forms);
    std::vector<ordoFileInfo> files(entries % 8);
    z_GetFile_ForGet2(data, answered, files);
    std::vector<uint32_t> documents;
    first_documents(data, answered, documents);
    document_attributes(data, answered, documents, files);
    std::vector<ordoFileBoxInfo> boxes(entries % 8);
    z_GetFileBox_ForGet2(data, answered, boxes);
}

[[maybe_unused]] void capabilities(uint8_t pick, std::span<const uint8_t> value) {
    uint8_t a = 0, b = 0, count = 0;
    uint32_t flags = 0;
    uint16_t version = 0, key = 0;
    std::span<const uint8_t> bytes;
    decode_plex(value, a, b);
    decode_resolutions(value, flags);
    decode_form_support(value, a);
    decode_byte_pairs(value, count, bytes);
    decode_counted_bytes(value, count, bytes);
    ordoSpecificationID id{};
    decode_specification_id(value, id);
    decode_spectrophotometer(value, a);
    decode_document_formats(value, pick, flags, &version);
    format_version(value, version);
    OptionalUnits units;
    decode_optional_units(value, units);
    bool served = false;
    decode_class_served(value, 2003, served);
    std::vector<uint8_t> names;
    decode_font_page(value, key, names);
}

[[maybe_unused]] void faxUsersLogs(std::span<const uint8_t> value) {
    uint8_t bits = 0;
    decode_line_identifiers(value, bits);
    std::vector<uint32_t> ids;
    decode_account_resources(value, ids);
    decode_log_attributes(value, ids);
    (void)user_number_parameters(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const uint8_t> rest(data + 2, size - 2);
#if ZV_FILES_FAMILY == 0
    records(data[0], data[1], rest);
#elif ZV_FILES_FAMILY == 1
    capabilities(data[0], rest);
#else
    faxUsersLogs(rest);
#endif
    return 0;
}
