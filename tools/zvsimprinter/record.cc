/*
 * Writes what happened in a run to a private folder: a running packet log, and for each job its
 * bytes, its listing and its page images. Record::open checks the folder through a descriptor and
 * later files are created relative to that descriptor, so the path is resolved just once. Write
 * failures do not interrupt the caller; they gather in ok_, which stays false after the first one.
 */
#include "tools/zvsimprinter/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/io.h"

namespace zvsim {
namespace {

// O_EXCL makes an existing name an error, so a folder that already holds a "packets.log" cannot be
// opened as a record again.
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string_view view(const std::vector<uint8_t> &bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

}  // namespace

std::unique_ptr<Record> Record::open(const std::string &folder, std::string &error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return nullptr;
    }
    zv::base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        error = folder + ": " + std::strerror(errno);
        return nullptr;
    }
    if (st.st_uid != ::geteuid()) {
        error = folder + ": not ours";
        return nullptr;
    }
    // mkdir leaves the mode of an existing folder alone, so it is set here, after the owner check.
    if (::fchmod(fd.get(), 0700) != 0) {
        error = folder + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<Record> record(new Record(std::move(fd)));
    record->log_.reset(::openat(record->folder_.get(), "packets.log", kNewFile | O_APPEND, 0600));
    if (!record->log_ || ::fchmod(record->log_.get(), 0600) != 0) {
        error = folder + "/packets.log: " + std::strerror(errno);
        return nullptr;
    }
    return record;
}

void Record::line(std::string_view text) {
    std::string whole(text);
    whole += '\n';
    // The write comes first in the condition, so it is still tried after an earlier failure, while
    // ok_ cannot turn true again.
    ok_ = zv::base::WriteAll(log_.get(), whole) && ok_;
}

void Record::write_file(const std::string &name, std::string_view bytes) {
    zv::base::UniqueFd fd(::openat(folder_.get(), name.c_str(), kNewFile, 0600));
    ok_ = fd && ::fchmod(fd.get(), 0600) == 0 && zv::base::WriteAll(fd.get(), bytes) && ok_;
}

void Record::job(const Job &job, std::size_t index) {
    const std::string stem = "job-" + std::to_string(index);
    write_file(stem + ".bin", view(job.bytes));
    std::string listing = job.listing;
    if (!job.page_error.empty()) listing += "pages: " + job.page_error + "\n";
    write_file(stem + ".txt", listing);
    for (const PageImage &image : job.pages) {
        std::string name = stem + "-page-" + std::to_string(image.page);
        if (image.planes > 1) name += "-plane-" + std::to_string(image.plane);
        write_file(name + (image.depth == 1 ? ".pbm" : ".pgm"), view(image.pnm));
    }
}

}  // namespace zvsim
