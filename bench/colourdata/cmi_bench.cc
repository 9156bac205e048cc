// The colour-data module's share of one colour page: the halftone, colour-table and matching
// engines each ask for their level and load the printer's colour data file with Setup. Target:
// at most 10 ms on one core for a 4 MB file, since the engines ask at every page start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/io.h"
#include "base/unique_fd.h"
#include "colourdata/cmi_module.h"
#include "tests/support/cmdf_builder.h"

namespace {

constexpr const char *kPrinter = "Zorvan LBP-C510";

// A data folder holding a 4 MB colour data file for kPrinter, removed at exit.
class Fixture {
public:
    Fixture() {
        char pattern[] = "/tmp/zvcmibench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        using zv::test::CmdfFamily;
        const zv::test::Bytes payload((4u << 20) / 3, 0x5A);
        const zv::test::Bytes file =
            zv::test::OnePrinterFile({{CmdfFamily::kHalftone, 1, {}, {}, payload},
                                      {CmdfFamily::kColourTable, 1, {}, {}, payload},
                                      {CmdfFamily::kColourMatching, 1, {}, {}, payload}},
                                     kPrinter);
        path_ = folder_ + "/ZvKD_01A.DAT";
        zv::base::UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd || !zv::base::WriteAll(fd.get(), file.data(), file.size())) std::abort();
    }
    ~Fixture() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const char *folder() const { return folder_.c_str(); }

private:
    std::string folder_;
    std::string path_;
};

void BM_ColourPageStart(benchmark::State &state) {
    static const Fixture fixture;
    for (auto _ : state) {
        for (CmiDword kind : {kCmiHalftone, kCmiColourTable, kCmiMatching}) {
            benchmark::DoNotOptimize(CMI_GetLevelInfo(kPrinter, 0xD000, kind, fixture.folder()));
        }
        void *ht = nullptr, *ct = nullptr, *cms = nullptr;
        if (!HTL3_Setup(&ht, kPrinter, fixture.folder()) ||
            !CTL10_Setup(&ct, kPrinter, fixture.folder()) ||
            !CMSL4_Setup(&cms, kPrinter, fixture.folder())) {
            state.SkipWithError("the fixture did not load");
        }
        HTL3_Release(&ht);
        CTL10_Release(&ct);
        CMSL4_Release(&cms);
    }
}
BENCHMARK(BM_ColourPageStart)->Unit(benchmark::kMillisecond);

}  // namespace
