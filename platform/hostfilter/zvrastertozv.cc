// zvrastertozv: the CUPS raster filter that drives the print job front end.
//
//   zvrastertozv job-id user title copies options [file]
//
// Reads CUPS raster (standard input or the file), builds the job's option list from the queue's
// PPD (environment variable PPD) and the job options, loads the front end from the driver folder
// and hands it the job page by page and band by band; the page data leaves on standard output.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/library.h"
#include "frontend/job_keys.h"
#include "frontend/zroef_api.h"
#include "pagedata/DIGREG/digreg_api.h"
#include "platform/hostfilter/interp_flags.h"
#include "platform/hostfilter/job_options.h"
#include "platform/hostfilter/raster_input.h"
#include "platform/hostfilter/raster_page.h"

namespace {

constexpr const char *kFrontEndPath = "/usr/lib/Zorvan/CUPS_QLMR/Libs/liblumofilterr.so";

volatile std::sig_atomic_t gCanceled = 0;

void zOnSigterm(int) {
    gCanceled = 1;
}

// The front end's entry points, bound by name from the loaded library.
struct FrontEnd {
    zv::base::Library library;
    zroefInitFn init = nullptr;
    zroefStartJobFn startJob = nullptr;
    zroefStartPageFn startPage = nullptr;
    zroefRasterDataFn rasterData = nullptr;
    zroefAttributeDataFn attributeData = nullptr;
    zroefInterpDataFn interpData = nullptr;
    zroefHandleFn endPage = nullptr;
    zroefHandleFn endJob = nullptr;
    zroefHandleFn cancelJob = nullptr;
    zroefHandleFn term = nullptr;
};

// Loads the front end; false with an ERROR line when it or an entry point is missing.
bool zLoadFrontEnd(FrontEnd &frontEnd) {
    frontEnd.library = zv::base::Library::Open(kFrontEndPath);
    if (!frontEnd.library) {
        std::fprintf(stderr, "ERROR: Unable to load the print job front end %s: %s\n",
                     kFrontEndPath, zv::base::Library::LastError().c_str());
        return false;
    }
    zv::base::Library &library = frontEnd.library;
    const bool bound = library.Bind("zroefInit", frontEnd.init) &&
                       library.Bind("zroefStartJob", frontEnd.startJob) &&
                       library.Bind("zroefStartPage", frontEnd.startPage) &&
                       library.Bind("zroefRasterData", frontEnd.rasterData) &&
                       library.Bind("zroefAttributeData", frontEnd.attributeData) &&
                       library.Bind("zroefInterpData", frontEnd.interpData) &&
                       library.Bind("zroefEndPage", frontEnd.endPage) &&
                       library.Bind("zroefEndJob", frontEnd.endJob) &&
                       library.Bind("zroefCancelJob", frontEnd.cancelJob) &&
                       library.Bind("zroefTerm", frontEnd.term);
    if (!bound) {
        std::fprintf(stderr, "ERROR: The print job front end lacks %.*s\n",
                     static_cast<int>(library.MissingSymbol().size()),
                     library.MissingSymbol().data());
    }
    return bound;
}

struct PpdCloser {
    void operator()(ppd_file_t *ppd) const { ppdClose(ppd); }
};
struct RasterCloser {
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

// Every main keyword of the PPD and every option's marked choice, after the job's marks.
void zReadPpd(ppd_file_t *ppd, int numOptions, cups_option_t *options,
              zv::hostfilter::OptionSources &sources) {
    ppdMarkDefaults(ppd);
    cupsMarkOptions(ppd, numOptions, options);
    for (int i = 0; i < ppd->num_attrs; ++i) {
        const ppd_attr_t *attr = ppd->attrs[i];
        sources.ppdKeywords.emplace_back(attr->name, attr->value != nullptr ? attr->value : "");
    }
    for (ppd_option_t *option = ppdFirstOption(ppd); option != nullptr;
         option = ppdNextOption(ppd)) {
        // The job's marks must not reach a key only the PPD may set: its default stands.
        if (zv::hostfilter::isPpdOnlyKey(option->keyword)) {
            sources.markedChoices.emplace_back(option->keyword, option->defchoice);
        } else if (const ppd_choice_t *choice = ppdFindMarkedChoice(ppd, option->keyword)) {
            sources.markedChoices.emplace_back(option->keyword, choice->choice);
        }
    }
}

// The parameter block the page data generator leaves in the device record of a registration job
// is ours to free, with its shift arrays.
struct ParamBlockOwner {
    ZROEFDev device{};
    ~ParamBlockOwner() {
        auto *block = static_cast<DigregParamBlock *>(device.registrationData);
        if (block == nullptr) return;
        for (int8_t *shifts : block->shift.shifts) std::free(shifts);
        std::free(block);
    }
};

// True when the PPD's main keyword says "True".
bool zPpdSaysTrue(ppd_file_t *ppd, const char *keyword) {
    const ppd_attr_t *attr = ppdFindAttr(ppd, keyword, nullptr);
    return attr != nullptr && attr->value != nullptr && strcasecmp(attr->value, "True") == 0;
}

// How a job that cannot go on ends.
enum class Abandon {
    kCanceled,  // the user canceled: nothing more goes to the printer
    kFailed,    // a fault: the open page is dropped and the job is ended after the whole pages
    kEndFailed  // ending the job itself failed: nothing more can be sent
};

// Ends the job after a cancel or a failure, then stops and unloads the page data generator. A
// failed job still closes its stream, so the printer is left ready for the next job.
int zAbandon(FrontEnd &frontEnd, ZroefHandle *handle, Abandon how) {
    if (how == Abandon::kCanceled) std::fputs("INFO: Job canceled\n", stderr);
    if (how != Abandon::kEndFailed) frontEnd.cancelJob(handle);
    if (how == Abandon::kFailed) {
        if (int rc = frontEnd.endJob(handle); rc != 0) {
            std::fprintf(stderr, "ERROR: The failed job could not be closed (code %d)\n", rc);
        }
    }
    frontEnd.term(handle);
    return how == Abandon::kCanceled ? 0 : 1;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }

    // Every page allocates and frees its band and output buffers again; they stay in the heap.
    zv::base::KeepPageBuffersInHeap();

    struct sigaction action {};
    action.sa_handler = zOnSigterm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    int input = 0;
    if (argc == 7 && (input = open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
        std::fprintf(stderr, "ERROR: Unable to open raster file %s: %s\n", argv[6],
                     std::strerror(errno));
        return 1;
    }

    const char *ppdPath = std::getenv("PPD");
    std::unique_ptr<ppd_file_t, PpdCloser> ppd(ppdPath != nullptr ? ppdOpenFile(ppdPath) : nullptr);
    if (ppd == nullptr) {
        std::fprintf(stderr, "ERROR: Unable to open the PPD file %s\n",
                     ppdPath != nullptr ? ppdPath : "(PPD not set)");
        return 1;
    }
    cups_option_t *jobOptions = nullptr;
    int numJobOptions = cupsParseOptions(argv[5], 0, &jobOptions);
    zv::hostfilter::OptionSources sources;
    sources.user = argv[2];
    zReadPpd(ppd.get(), numJobOptions, jobOptions, sources);
    for (int i = 0; i < numJobOptions; ++i)
        sources.jobOptions.emplace_back(jobOptions[i].name, jobOptions[i].value);
    cupsFreeOptions(numJobOptions, jobOptions);
    // Registration correction takes interpolation data with every band of raster, and needs the
    // paper size before the first page header; it goes first so that it wins over any other
    // value of the same key.
    const bool interp = zPpdSaysTrue(ppd.get(), "ZVNeedInterpData");
    const int registrationMode = interp ? 2 : 0;
    std::vector<std::string> dropped;
    std::vector<zv::hostfilter::KeyValue> assembled =
        zv::hostfilter::assembleOptions(sources, &dropped);
    const ppd_size_t *size = interp ? ppdPageSize(ppd.get(), nullptr) : nullptr;
    if (size != nullptr) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(size->length));
        assembled.insert(assembled.begin(), {"ZVPageLength", number});
        std::snprintf(number, sizeof number, "%g", static_cast<double>(size->width));
        assembled.insert(assembled.begin(), {"ZVPageWidth", number});
    }
    // The first value of a key wins, as in the front end's lookup.
    bool greyToBlack = false;
    for (const zv::hostfilter::KeyValue &kv : assembled) {
        if (strcasecmp(kv.first.c_str(), "ZVOutputAdjustment") == 0) {
            greyToBlack = strcasecmp(kv.second.c_str(), "False") == 0;
            break;
        }
    }
    zv::hostfilter::OptionChain optionList(assembled);
    for (const std::string &key : dropped) zv::jobkeys::logDroppedKey(key);
    const std::string modelName = ppd->modelname != nullptr ? ppd->modelname : "";

    FrontEnd frontEnd;
    if (!zLoadFrontEnd(frontEnd)) return 1;

    zv::hostfilter::RasterInput rasterInput(input);
    std::unique_ptr<cups_raster_t, RasterCloser> raster(
        cupsRasterOpenIO(zv::hostfilter::RasterInput::read, &rasterInput, CUPS_RASTER_READ));
    if (raster == nullptr) {
        std::fputs("ERROR: Unable to read the raster stream\n", stderr);
        return 1;
    }

    ZroefHandle *handle = frontEnd.init(modelName.c_str(), STDOUT_FILENO);
    if (handle == nullptr) {
        std::fputs("ERROR: The print job front end could not open the job\n", stderr);
        return 1;
    }
    ZROEFDev device{};
    if (int rc = frontEnd.startJob(handle, optionList.head(), registrationMode, 0, &device);
        rc != 0) {
        // The front end may already have ended the handle, so it is not touched again; the
        // process ends and takes everything with it.
        std::fprintf(stderr, "ERROR: The print job could not start (code %d)\n", rc);
        return 1;
    }
    ParamBlockOwner params{device};

    cups_page_header2_t header;
    std::vector<unsigned char> band;
    std::vector<unsigned char> flags;
    std::vector<unsigned char> attributes;
    int pageNumber = 0;
    for (;;) {
        if (gCanceled) break;
        rasterInput.startHeader();
        if (!cupsRasterReadHeader2(raster.get(), &header)) {
            if (gCanceled) break;
            const zv::hostfilter::HeaderEnd end = rasterInput.classifyFailedHeader();
            if (end == zv::hostfilter::HeaderEnd::kEndOfStream) break;
            // A damaged stream is not the end of the job: the pages that follow are lost.
            std::fprintf(stderr, "ERROR: Raster page %d: %s\n", pageNumber + 1,
                         end == zv::hostfilter::HeaderEnd::kReadError
                             ? "the raster stream could not be read"
                             : "the page header is cut short or invalid");
            return zAbandon(frontEnd, handle, Abandon::kFailed);
        }
        ++pageNumber;
        zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header, greyToBlack);
        if (!page.ok) {
            std::fprintf(stderr, "ERROR: Raster page %d rejected: %s\n", pageNumber,
                         page.error.c_str());
            return zAbandon(frontEnd, handle, Abandon::kFailed);
        }
        std::fprintf(stderr, "DEBUG: Page %d: %d x %d, image type %d, rotation %d\n", pageNumber,
                     page.description[0], page.description[1], page.description[2],
                     page.description[3]);
        if (int rc = frontEnd.startPage(handle, page.description); rc != 0) {
            std::fprintf(stderr, "ERROR: Page %d could not start (code %d)\n", pageNumber, rc);
            return zAbandon(frontEnd, handle, Abandon::kFailed);
        }
        band.resize(static_cast<size_t>(page.bytesPerLine) * static_cast<size_t>(page.bandLines));
        const int width = page.description[PDL_PAGE_WIDTH];
        const size_t flagBytes = zv::hostfilter::InterpLineBytes(width);
        if (interp) flags.resize(flagBytes * static_cast<size_t>(page.bandLines));
        // CUPS raster has no object classes: every grey pixel is of class 1.
        const size_t attributeBytes = (static_cast<size_t>(width) + 1) / 2;
        if (page.grey)
            attributes.assign(attributeBytes * static_cast<size_t>(page.bandLines), 0x11);
        const int planeBytes = page.bytesPerLine / page.planes;
        for (int done = 0; done < page.description[PDL_PAGE_HEIGHT];) {
            const int lines = std::min(page.bandLines, page.description[PDL_PAGE_HEIGHT] - done);
            const unsigned length =
                static_cast<unsigned>(page.bytesPerLine) * static_cast<unsigned>(lines);
            if (cupsRasterReadPixels(raster.get(), band.data(), length) != length) {
                if (gCanceled) return zAbandon(frontEnd, handle, Abandon::kCanceled);
                std::fprintf(stderr, "ERROR: Raster data of page %d ended early\n", pageNumber);
                return zAbandon(frontEnd, handle, Abandon::kFailed);
            }
            if (gCanceled) return zAbandon(frontEnd, handle, Abandon::kCanceled);
            if (int rc = frontEnd.rasterData(handle, band.data(), planeBytes, 0, lines); rc != 0) {
                std::fprintf(stderr, "ERROR: Raster data of page %d refused (code %d)\n",
                             pageNumber, rc);
                return zAbandon(frontEnd, handle, Abandon::kFailed);
            }
            if (page.grey) {
                if (int rc = frontEnd.attributeData(handle, attributes.data(),
                                                    static_cast<int>(attributeBytes), 0, lines, 0);
                    rc != 0) {
                    std::fprintf(stderr, "ERROR: Attribute data of page %d refused (code %d)\n",
                                 pageNumber, rc);
                    return zAbandon(frontEnd, handle, Abandon::kFailed);
                }
            }
            if (interp) {
                if (page.planes != 4 || !zv::hostfilter::BuildInterpFlags(
                                            band, width, page.bitsPerPixel,
                                            static_cast<size_t>(planeBytes), lines, flags)) {
                    std::fprintf(stderr,
                                 "ERROR: Raster page %d: registration correction needs CMYK "
                                 "raster\n",
                                 pageNumber);
                    return zAbandon(frontEnd, handle, Abandon::kFailed);
                }
                if (int rc = frontEnd.interpData(handle, flags.data(), static_cast<int>(flagBytes),
                                                 0, lines, nullptr);
                    rc != 0) {
                    std::fprintf(stderr, "ERROR: Interpolation data of page %d refused (code %d)\n",
                                 pageNumber, rc);
                    return zAbandon(frontEnd, handle, Abandon::kFailed);
                }
            }
            done += lines;
        }
        if (int rc = frontEnd.endPage(handle); rc != 0) {
            std::fprintf(stderr, "ERROR: Page %d could not end (code %d)\n", pageNumber, rc);
            return zAbandon(frontEnd, handle, Abandon::kFailed);
        }
        std::fprintf(stderr, "PAGE: %d %u\n", pageNumber,
                     header.NumCopies > 0 ? header.NumCopies : 1u);
    }
    if (gCanceled) return zAbandon(frontEnd, handle, Abandon::kCanceled);
    if (pageNumber == 0) {
        // A raster stream always carries a page; none means the filter before us failed.
        std::fputs("ERROR: No pages found\n", stderr);
        return zAbandon(frontEnd, handle, Abandon::kFailed);
    }
    if (int rc = frontEnd.endJob(handle); rc != 0) {
        std::fprintf(stderr, "ERROR: The print job could not end (code %d)\n", rc);
        return zAbandon(frontEnd, handle, Abandon::kEndFailed);
    }
    frontEnd.term(handle);
    return 0;
}
