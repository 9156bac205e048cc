// Medium-library entries and colour profiles as a plug-in might hand them over: fuzzed names,
// parameter blocks of fuzzed lengths, unterminated profile names and group-name lengths, written
// through the list writers over the staged wrapper library.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/device/bidi_xml.h"
#include "comm/linker/admin_lists.h"
#include "comm/ordo/ordo_media.h"

namespace {

BidiCommonRec *Record() {
    static BidiCommonRec *record = [] {
        auto *r = static_cast<BidiCommonRec *>(std::calloc(1, sizeof(BidiCommonRec)));
        r->bidi = Bidi_Create(ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR");
        if (r->bidi == nullptr) std::abort();
        return r;
    }();
    return record;
}

// Reads from the fuzz input, with zeros past its end.
struct Input {
    const uint8_t *data;
    size_t size;
    uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
    // A block of exactly the bytes taken, at most `wanted`.
    std::vector<uint8_t> Block(size_t wanted) {
        const size_t n = std::min(wanted, size);
        std::vector<uint8_t> out(data, data + n);
        data += n;
        size -= n;
        return out;
    }
};

// A malloc'd copy, as a plug-in hands its blocks out; null for none.
uint8_t *Copy(const std::vector<uint8_t> &bytes) {
    auto *p = static_cast<uint8_t *>(std::malloc(bytes.size() + 1));
    if (!bytes.empty())
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    BidiCommonRec *record = Record();
    static std::vector<char> name(65536);
    static std::vector<uint8_t> params(65536);
    ZvXmlWriter *writer = bidi_common_setxmlopen(record);
    if (writer == nullptr) std::abort();
    const uint8_t selector = in.Byte();
    const char *encoding = (selector & 2) != 0 ? "SHIFT_JIS" : "UTF-8";
    for (int index = 0; in.size > 0 && index < 4; ++index) {
        if ((selector & 1) == 0) {
            ordoMediumLibrary entry{};
            entry.brandForm = in.Byte() & 1;
            const int32_t engineParamType = in.Byte() & 1;
            entry.mediumId = in.Word();
            if (entry.brandForm == 1) {
                const std::vector<uint8_t> brand = in.Block(in.Word());
                const std::vector<uint8_t> engine = in.Block(in.Word());
                entry.brandName = Copy(brand);
                entry.brandNameLength = uint16_t(brand.size());
                entry.engineParams = Copy(engine);
                entry.engineParamLength = uint16_t(engine.size());
            } else {
                // The older fields: fixed arrays whose length bytes may claim anything.
                entry.name[0] = in.Byte();
                const std::vector<uint8_t> text = in.Block(sizeof entry.name - 1);
                if (!text.empty()) std::memcpy(entry.name + 1, text.data(), text.size());
                entry.typeListLength = in.Byte();
                const std::vector<uint8_t> types = in.Block(sizeof entry.typeList);
                if (!types.empty()) std::memcpy(entry.typeList, types.data(), types.size());
            }
            zv::comm::WriteMediumEntry(record, writer, index, entry, engineParamType, encoding,
                                       name, params);
            std::free(entry.brandName);
            std::free(entry.engineParams);
        } else {
            zv::comm::ProfileFields fields;
            fields.handle = in.Word();
            fields.use = (in.Byte() & 1) != 0 ? 241 : 1;
            unsigned char groupName[256] = {};
            groupName[0] = in.Byte();
            const std::vector<uint8_t> group = in.Block(sizeof groupName - 1);
            if (!group.empty()) std::memcpy(groupName + 1, group.data(), group.size());
            // The plug-in may fill the whole buffer without a terminator.
            const std::vector<uint8_t> text = in.Block(in.Word() + 1);
            std::fill(name.begin(), name.end(), 'x');
            if (!text.empty()) std::memcpy(name.data(), text.data(), text.size());
            if ((selector & 4) != 0 && !text.empty()) name[text.size() - 1] = '\0';
            zv::comm::WriteProfile(record, writer, index, fields, name, groupName, encoding);
        }
    }
    char *doc = nullptr;
    int length = 0;
    if (bidi_common_setxmlclose(record, writer, &doc, &length, 0) != 0) std::abort();
    std::free(doc);
    return 0;
}
