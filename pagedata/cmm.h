// Colour management of the host grey-to-black path (processing mode 129): the colour API's
// arguments built once per job from the options, the three colour objects of a page, and the
// grey lines kept until their attribute lines arrive.
#ifndef ZV_PAGEDATA_CMM_H
#define ZV_PAGEDATA_CMM_H

#include <string>
#include <vector>

#include "colour/WRAPPER/zrapi.h"
#include "frontend/pdl_interface.h"
#include "pagedata/kernels/gray_to_k.h"

struct PrinterContext;

// Arguments of zrcmsInitialize.
struct CmmCmsArgs {
    std::string pPrtName;
    bool hasName = false;
    short nColorMode = 1;
    short nResolution = 600;
    ZRObjCmsParam pImage{0, 0, 1, 0};
    ZRObjCmsParam pGraphics{0, 0, 1, 0};
    ZRObjCmsParam pText{0, 0, 1, 0};
    ZRLUTInfo pLutInfo{};
    short nPdlId = 0x6000;
    std::string pDataDir = "/usr/share/zrepcm";
};

// Arguments of zrctInitialize2.
struct CmmCtArgs {
    std::string pPrtName;
    bool hasName = false;
    short nMode = 0;
    short nOrientation = 0;
    short nPaperSize = 9;
    short nDitherText = 0x20;
    short nDitherGraphics = 0x20;
    short nDitherImage = 0x20;
    short nCalibVer = 2;
    void *pCalib = nullptr;
    ZRLUTInfo pLutInfo{};
    short nPdlId = 0x6000;
    std::string pDataDir = "/usr/share/zrepcm";
};

// Arguments of zrhtInitialize.
struct CmmHtArgs {
    std::string pPrtName;
    bool hasName = false;
    short nMode = 0;
    short nOrientation = 0;
    short nPaperSize = 9;
    short nDither = 0x20;
    int nHpos = 0;
    int nPixels = 0;
    short nPdlId = 0x6000;
    std::string pDataDir = "/usr/share/zrepcm";
};

// Everything the path keeps in the context.
struct CmmState {
    CmmCmsArgs cms;
    CmmCtArgs ct;
    CmmHtArgs ht;
    ZRXJObj *cmsObj = nullptr;
    ZRCTObj *ctObj = nullptr;
    ZRHTObj *htObj = nullptr;
    zv::pagedata::GreyPage page;
    // The black lines of the last band, kept so that the next band's need not be cleared first.
    std::vector<uint8_t> converted;
};

// Resets the three records to their defaults and applies the options; -1 without arguments.
int SetCmmArgParams(ZROEFDev *device, const OptionlistEntry *options, CmmCmsArgs *cms,
                    CmmCtArgs *ct, CmmHtArgs *ht);
// Drops the printer-name copies.
void ClearCmmArgParams(CmmCmsArgs *cms, CmmCtArgs *ct, CmmHtArgs *ht);
// Starts the three colour objects of a page; -1 at the first that fails.
int InitializeCmm(CmmCmsArgs *cms, CmmCtArgs *ct, CmmHtArgs *ht, PrinterContext *context);
// Ends them; 0 when the matching object ended well.
int TerminateCmm(ZRXJObj *cms, ZRCTObj *ct, ZRHTObj *ht, PrinterContext *context);
// Keeps grey lines of the open page; -1 or -6 on failure (see GreyPage).
int CopyRasterData(const unsigned char *data, int lineBytes, int lines, PrinterContext *context);
// Converts the kept grey lines with their attribute lines into 1-bit black lines.
int ConvertGray8ToK1(PrinterContext *context, const unsigned char *attributes, int attrLineBytes,
                     int lines, std::vector<uint8_t> &out, int &outLineBytes, int &outLines);

#endif
