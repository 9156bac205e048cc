#include "pkmodule/calib_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/base64.h"
#include "pkmodule/private_file.h"

namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZVXML>";
constexpr std::string_view kTrailer = "</ZVXML>";

// Appends a binary item; a missing table is written as an empty element.
bool zBinaryItem(std::string &out, const char *name, const void *table, std::size_t size) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    if (table == nullptr) {
        return z_WriteXml(out, "", open.c_str(), close.c_str(), "<binary/>", "") == 0;
    }
    const std::string text =
        calib_base64(std::span(static_cast<const unsigned char *>(table), size));
    return z_WriteXml(out, text, open.c_str(), close.c_str(), "<binary>", "</binary>") == 0;
}

// Appends an integer item holding the low 32 bits of a field.
bool zIntegerItem(std::string &out, const char *name, unsigned long value) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    const std::string text = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return z_WriteXml(out, text, open.c_str(), close.c_str(), "<integer>", "</integer>") == 0;
}

// Appends a byte item holding a signed 8-bit value.
bool zByteItem(std::string &out, const char *name, signed char value) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    return z_WriteXml(out, std::to_string(static_cast<int>(value)), open.c_str(), close.c_str(),
                      "<byte>", "</byte>") == 0;
}

// Makes one cache folder level: 0755, not a link, not writable by others. Folders left
// world-writable by an older install are tightened when this user owns them.
bool zCacheFolder(const std::string &path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0755) {
        ok = ::fchmod(fd, 0755) == 0 && ::fstat(fd, &st) == 0;
    }
    ::close(fd);
    return ok && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// The calibration file's binary items use the shared coder.
std::string calib_base64(std::span<const unsigned char> bytes) {
    return zv::base64::Encode(bytes);
}

// Appends the tags around a value.
int z_WriteXml(std::string &out, std::string_view value, const char *name_open,
               const char *name_close, const char *value_open, const char *value_close) {
    if (name_open == nullptr || name_close == nullptr || value_open == nullptr ||
        value_close == nullptr) {
        return -1;
    }
    out.append(name_open).append(value_open).append(value).append(value_close).append(name_close);
    return 0;
}

// Lays the record out as the file's single line of text.
std::optional<std::string> calib_xml_text(const ZRCalib4 &record) {
    const USERCALIBINFO *info = record.pUserCalibInfo;
    if (info == nullptr) {
        return std::nullopt;
    }
    // The file has room for three tables; a record that describes fewer gets empty items for the
    // rest, and tables beyond the third are not written.
    const unsigned long tables = info->dwCalibrationTableNum < 3 ? info->dwCalibrationTableNum : 3;
    if (tables > 0 && info->lpUserCalibTable == nullptr) {
        return std::nullopt;
    }
    const unsigned long depth = info->dwInputCalibrationDepth & 0xFF;
    if (tables > 0 && depth > kMaxCalibrationDepth) {
        return std::nullopt;
    }
    const std::size_t table_size = tables > 0 ? std::size_t{8} << depth : 0;

    std::string out(kHeader);
    struct Binary {
        const char *name;
        const void *table;
    };
    const std::array<Binary, 14> dhalf{{
        {"cyan_dhalf", record.pDhalf_C_Current},
        {"magenta_dhalf", record.pDhalf_M_Current},
        {"yellow_dhalf", record.pDhalf_Y_Current},
        {"black_dhalf", record.pDhalf_K_Current},
        {"cyan_dhalf_lite", record.pVELTRAlite_C},
        {"magenta_dhalf_lite", record.pVELTRAlite_M},
        {"yellow_dhalf_lite", record.pVELTRAlite_Y},
        {"black_dhalf_lite", record.pVELTRAlite_K},
        {"cyan_dhalf_soft", record.pDhalf_C_SoftCalib},
        {"magenta_dhalf_soft", record.pDhalf_M_SoftCalib},
        {"yellow_dhalf_soft", record.pDhalf_Y_SoftCalib},
        {"black_dhalf_soft", record.pDhalf_K_SoftCalib},
        {"data1", record.pCalibTable_SoftCalib_0},
        {"data2", record.pCalibTable_SoftCalib_1},
    }};
    bool ok = true;
    for (const Binary &item : dhalf) {
        // These tables' lengths are not known here; only their presence is written.
        ok = ok && zBinaryItem(out, item.name, item.table, 0);
    }
    ok = ok && zIntegerItem(out, "cyan_coverage", record.dwCoverage_C) &&
         zIntegerItem(out, "magenta_coverage", record.dwCoverage_M) &&
         zIntegerItem(out, "yellow_coverage", record.dwCoverage_Y) &&
         zIntegerItem(out, "black_coverage", record.dwCoverage_K) &&
         zByteItem(out, "cyan_fvalue", record.chFvalue_C) &&
         zByteItem(out, "magenta_fvalue", record.chFvalue_M) &&
         zByteItem(out, "yellow_fvalue", record.chFvalue_Y) &&
         zByteItem(out, "black_fvalue", record.chFvalue_K) &&
         zIntegerItem(out, "input_data_depth", info->dwInputCalibrationDepth) &&
         zIntegerItem(out, "output_data_depth", info->dwOutputCalibrationDepth);
    static constexpr std::array<const char *, 3> kSuffix{"", "1", "2"};
    for (unsigned long n = 0; ok && n < 3; ++n) {
        const USERCALIBTBL *table = n < tables ? &info->lpUserCalibTable[n] : nullptr;
        const std::string suffix = kSuffix[n];
        ok = zIntegerItem(out, ("density_characteristic" + suffix).c_str(),
                          table ? table->dwTargetDensityType : 0) &&
             zIntegerItem(out, ("handle" + suffix).c_str(), table ? table->dwObjectID : 0) &&
             zIntegerItem(out, ("target_medium_type" + suffix).c_str(),
                          table ? table->dwMediaType : 0) &&
             zBinaryItem(out, ("table" + suffix).c_str(),
                         table ? table->lpCalibrationTable : nullptr, table_size);
    }
    if (!ok) {
        return std::nullopt;
    }
    out.append(kTrailer);
    return out;
}

// Writes the file beside its final name and renames it into place.
int make_xmldata(const ZRCalib4 *record, const char *path) {
    const char *queue = std::getenv("PRINTER");
    if (record == nullptr || path == nullptr || queue == nullptr || !safe_path_component(queue)) {
        return -1;
    }
    const std::string root(kPrinterInfoFolder);
    if (!zCacheFolder(root.substr(0, root.size() - 1)) || !zCacheFolder(root + queue)) {
        return -1;
    }
    const std::optional<std::string> text = calib_xml_text(*record);
    if (!text) {
        return -1;
    }
    return replace_private_file(path, *text, 0644);
}
