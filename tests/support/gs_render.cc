/*
 * Turns a PDF or PostScript document into a bitmap in memory by running Ghostscript as a child
 * process and reading back the binary PBM it leaves in a fresh temporary folder. The image is read
 * only after the child has exited with code 0, and the file and folder are removed whether or not
 * that worked. A second, separate path writes a PostScript page of pseudo-random words that is the
 * same on each run, ready to be rendered as such a document.
 */
#include "tests/support/gs_render.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/child_process.h"

namespace zv::testing {
namespace {

// Reads a binary PBM (P4) file.
std::optional<BitmapPage> readPbm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string magic;
    in >> magic;
    if (magic != "P4") return std::nullopt;
    auto skipComments = [&] {
        in >> std::ws;
        // PBM allows comment lines between the header's fields, so they are skipped before each
        // number is read.
        while (in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            in >> std::ws;
        }
    };
    BitmapPage page;
    skipComments();
    in >> page.width;
    skipComments();
    in >> page.height;
    // Exactly one whitespace byte ends the header. Reading it with >> instead would also swallow
    // pixel bytes that happen to look like spaces.
    in.get();
    // Rows are padded to whole bytes: 2480 pixels take 310 bytes, 2481 take 311.
    page.lineBytes = (page.width + 7) / 8;
    page.bits.resize(page.lineBytes * page.height);
    in.read(reinterpret_cast<char *>(page.bits.data()),
            static_cast<std::streamsize>(page.bits.size()));
    // One check covers a bad number in the header and a file that ends early, as a failed stream
    // stays failed.
    if (!in) return std::nullopt;
    return page;
}

}  // namespace

std::optional<BitmapPage> renderFirstPage(const std::string &document, int dpi) {
    char dir[] = "/tmp/zv-gs.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir must be a writable array.
    if (!mkdtemp(dir)) return std::nullopt;
    const std::string out = std::string(dir) + "/page.pbm";
    const std::string res = "-r" + std::to_string(dpi);
    const std::string outArg = "-sOutputFile=" + out;
    // The array only borrows the text of res, outArg and document, which must outlive the spawn.
    // With -dFIXEDMEDIA the page stays A4 even when the document asks for another size.
    const std::array<const char *, 13> argv = {"gs",
                                               "-q",
                                               "-dSAFER",
                                               "-dBATCH",
                                               "-dNOPAUSE",
                                               "-dFirstPage=1",
                                               "-dLastPage=1",
                                               "-sDEVICE=pbmraw",
                                               "-sPAPERSIZE=a4",
                                               "-dFIXEDMEDIA",
                                               res.c_str(),
                                               outArg.c_str(),
                                               document.c_str()};
    std::optional<BitmapPage> page;
    zv::base::ChildProcess gs = zv::base::ChildProcess::Spawn("/usr/bin/gs", argv);
    if (const std::optional<int> status = gs.Wait();
        status && zv::base::ChildProcess::ExitCode(*status) == 0) {
        page = readPbm(out);
    }
    // The file goes first because rmdir takes only an empty folder.
    std::remove(out.c_str());
    rmdir(dir);
    return page;
}

std::string writeTextPagePostScript(const std::string &dir) {
    const std::string path = dir + "/text-page.ps";
    std::ostringstream ps;
    ps << "%!PS\n/Times-Roman findfont 10 scalefont setfont\n";
    const char *words[] = {"printer", "driver",  "raster", "band",    "the",    "of",   "page",
                           "and",     "encoder", "gutter", "retouch", "line",   "a",    "to",
                           "coded",   "width",   "Zorvan", "binding", "duplex", "image"};
    unsigned seed = 12345;
    // Baselines run from 790 down to 790 - 63 * 12 = 34, which leaves room for the heading at 20.
    for (int line = 0; line < 64; ++line) {
        ps << "56 " << (790 - line * 12) << " moveto (";
        for (int w = 0; w < 14; ++w) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat quickly; 20
            // must stay the number of words.
            ps << words[(seed >> 16) % 20] << ' ';
        }
        ps << ") show\n";
    }
    ps << "/Helvetica-Bold findfont 24 scalefont setfont 56 20 moveto (Heading text) show\n";
    ps << "showpage\n";
    std::ofstream(path) << ps.str();
    return path;
}

}  // namespace zv::testing
