// The record folder: one line per packet in and out, each job's bytes and listing, and each page
// of each job as an image. Private: the folder is 0700 and every file 0600, created new and never
// through a link.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "tools/zvsimprinter/engine.h"

namespace zvsim {

class Record {
public:
    // Makes the folder, or takes an existing one that is ours and not a link; null with `error`.
    static std::unique_ptr<Record> open(const std::string &folder, std::string &error);

    // Appends a line to "packets.log".
    void line(std::string_view text);
    // Writes "job-N.bin", "job-N.txt" and one "job-N-page-P.pbm" (or "-plane-K.pgm") per image.
    void job(const Job &job, std::size_t index);
    // False once a write has failed.
    bool ok() const { return ok_; }

private:
    explicit Record(zv::base::UniqueFd folder) : folder_(std::move(folder)) {}
    void write_file(const std::string &name, std::string_view bytes);

    zv::base::UniqueFd folder_;
    zv::base::UniqueFd log_;
    bool ok_ = true;
};

}  // namespace zvsim
