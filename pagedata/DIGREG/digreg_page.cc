// Page set-up and job end of registration correction.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/form_params.h"
#include "pagedata/printer_context.h"

namespace {

// Clearing the caller's pointer lets page start and job end both release the same slot without
// freeing it twice.
void FreeRunList(ShiftRunList *&list) {
    if (list == nullptr) return;
    std::free(list->runs);
    std::free(list);
    list = nullptr;
}

// Runs of equal command shift and slope over the first n blocks of a colour. A run longer than
// its one-byte length field is sent as several runs of the same shift.
ShiftRunList *MakeRunList(const DigregInfo *s, int colour, int n) {
    std::vector<ShiftRun> runs;
    for (int i = 0; i < n;) {
        int j = i;
        // Blocks are compared with the run's first block, which matches itself, so j ends beyond i
        // and the outer loop moves on. With 300 equal blocks the cap gives runs of 255 and 45.
        while (j < n && j - i < 255 && s->cmdGaps[colour][j] == s->cmdGaps[colour][i] &&
               s->beforeGaps[colour][j].slope == s->beforeGaps[colour][i].slope) {
            ++j;
        }
        runs.push_back(ShiftRun{static_cast<uint8_t>(j - i), s->cmdGaps[colour][i], 0,
                                s->beforeGaps[colour][i].slope});
        i = j;
    }
    // No runs means n was zero or negative. Stopping here also keeps the lastIndex calculation
    // below from wrapping.
    if (runs.empty() || runs.size() > static_cast<size_t>(n)) return nullptr;
    // The list and its runs come from calloc because FreeRunList hands both to free. If just one
    // allocation succeeds, the other pointer is null and freeing it does nothing.
    auto *list = static_cast<ShiftRunList *>(std::calloc(1, sizeof(ShiftRunList)));
    auto *copy = static_cast<ShiftRun *>(std::calloc(runs.size(), sizeof(ShiftRun)));
    if (list == nullptr || copy == nullptr) {
        std::free(list);
        std::free(copy);
        return nullptr;
    }
    std::copy(runs.begin(), runs.end(), copy);
    list->lastIndex = static_cast<uint32_t>(runs.size() - 1);
    list->count = static_cast<uint32_t>(runs.size());
    list->runs = copy;
    return list;
}

}  // namespace

int pdl_startpage_for_digreg(PrinterContext *context, PdlPageDesc *page) {
    if (context == nullptr || page == nullptr || context->digregInfo == nullptr ||
        context->digregPage == nullptr) {
        return digregFail(kSrcStartPage, __LINE__, -1);
    }
    DigregInfo *s = context->digregInfo;
    HTIBandSet *set = context->digregPage;
    const int *words = *page;

    s->depth = GetImageDepth(context->pageDesc[PDL_PAGE_IMAGE_TYPE]);
    s->depthByte = static_cast<uint8_t>(s->depth);
    s->imageType = words[PDL_PAGE_IMAGE_TYPE];
    s->planeOrder = (s->imageType & 0x80) != 0 ? 128 : 0;
    // Counted before the type checks, so a page refused below still uses up a number and shifts
    // the odd and even order of the pages after it.
    ++s->pageCounter;
    const int type = s->imageType;
    // Accepted types are 3 to 8 and the same six with bit 7 set, 131 to 136.
    if (words[PDL_PAGE_ROTATION] == 255 || type < 3 || (type >= 9 && (type < 131 || type > 136))) {
        return digregFail(kSrcStartPage, __LINE__, type);
    }
    const int low = type & 0x7F;
    // With bit 7 masked off, types 3 to 5 have four planes and 6 to 8 have one. Type 131 becomes 3
    // and so has four.
    s->planeCount = low <= 5 ? 4 : 1;

    int bits = 0;
    if (s->resolution == 1200) {
        s->topx = 8;
    } else {
        if (CheckInputImageTypeAndGetPlaneBit(type, &bits) != 0) {
            return digregFail(kSrcStartPage, __LINE__, type);
        }
        s->topx = bits == 1 ? 16 : (s->topx > 0 ? s->topx : 4);
    }

    s->pageWidth = words[PDL_PAGE_WIDTH];
    s->pageLines = words[PDL_PAGE_HEIGHT];
    s->pageNumber = s->pageCounter;
    s->colorMode = s->jobColorMode;
    // A page wider than the block tables, or shorter than the lines its gutter removes, cannot
    // be shifted.
    if (s->pageWidth < 1 || s->pageLines < 1 ||
        (static_cast<long long>(s->pageWidth) + s->sfwd - 1) / s->sfwd > s->sgmx) {
        return digregFail(kSrcStartPage, __LINE__, -1);
    }

    const int g = s->gutterPx;
    // Without duplex every page is a front. With it, odd page numbers are fronts.
    const bool front = (s->pageNumber & 1) != 0 || s->duplex == 0;
    // All four are cleared first because each branch below sets only its own, and a value from the
    // previous page's other side would otherwise carry over.
    s->topDropLines = s->topInsertLines = s->bottomLimit = s->gutterShift = 0;
    // Edges 1 and 3 mirror each other: where one inserts g lines at the top, the other drops them
    // and ends the page at pageLines - g. In duplex a page of 1000 lines with g = 50 on edge 1
    // gets 50 extra lines on fronts, and on backs loses 50 and has a limit of 950. Edges 2 and 4
    // only set a signed sideways shift.
    switch (s->bindEdge) {
        case 1:
            if (front) {
                s->topInsertLines = g;
            } else {
                s->topDropLines = g;
                s->bottomLimit = s->pageLines - g;
            }
            break;
        case 3:
            if (front) {
                s->topDropLines = g;
                s->bottomLimit = s->pageLines - g;
            } else {
                s->topInsertLines = g;
            }
            break;
        case 2: s->gutterShift = g; break;
        case 4: s->gutterShift = -g; break;
        default: break;
    }
    // A gutter as long as the page would leave bottomLimit at zero or below.
    if ((s->topDropLines > 0 && s->topDropLines >= s->pageLines)) {
        return digregFail(kSrcStartPage, __LINE__, g);
    }
    s->pageGutter = g;
    s->imageWidth = s->pageWidth;
    s->imageLines = s->pageLines;

    set->leftOffset = std::max(s->bindOffset, 0);
    // Apart from the test on g, these are exactly the cases in which the switch above set
    // topInsertLines. A change to either must be made in both.
    const bool topOffset = g > 0 && ((s->duplex != 0 && front && s->bindEdge == 1) ||
                                     (s->duplex != 0 && !front && s->bindEdge == 3) ||
                                     (s->duplex == 0 && s->bindEdge == 1));
    set->topOffset = topOffset ? g : 0;
    set->droppedBlocks = s->droppedBlocks;
    set->blockWidth = s->sfwd;
    set->depth = s->depth;
    set->imageWidth = s->pageWidth;
    set->pageLines = s->pageLines;

    // Image and attribute data keep separate line counts, and both must start from zero or the
    // page would begin with the previous page's progress.
    for (DigregBandSide *side : {&s->image, &s->attribute}) {
        side->inputLines = side->finishedLines = side->fillingLines = 0;
        side->lineBytes = 0;
        side->pageDone = side->topInsertDone = 0;
        side->currentOutputLine = 0;
    }
    s->carriedLines = 0;
    for (int &lines : s->growthLines) lines = 0;

    // Left binding leaves the dropped blocks in blockCount, so they come off here and the run
    // lists cover only the blocks before them. Right binding has already moved its dropped blocks
    // out of the arrays during job set-up.
    int n = s->blockCount;
    if (s->bindMode == kBindLeft) n -= s->droppedBlocks;
    int margin = 0;
    // Must run before params[4] is worked out, because the margin is added to the binding offset
    // there.
    GetDigregLeftMargin(s, &margin);
    set->params[0] = static_cast<uint32_t>(s->exln);
    set->params[1] = static_cast<uint32_t>(s->ajln);
    set->params[2] = 0;
    set->params[3] = static_cast<uint32_t>(s->sfwd);
    set->params[4] = static_cast<uint32_t>(GetExtraBytes(s->depthByte, s->topx, s->sfwd, s->sgmx,
                                                         static_cast<uint16_t>(s->boundaryBits),
                                                         s->bindOffset + margin, s->bkpx));
    set->params[5] = static_cast<uint32_t>(GetBlendPixels(s->depthByte, s->topx, s->sfwd, s->sgmx));
    set->params[6] = static_cast<uint32_t>(s->bkpx);
    for (int c = 0; c < 4; ++c) {
        // Lists of a page that never sent them go now.
        FreeRunList(set->runLists[c]);
        // A gutter that drops every block leaves n below 1 and is refused here. Lists already
        // built for earlier colours stay with the set and are released at the next page start or
        // at job end.
        if (n < 1 || s->cmdGaps[c] == nullptr || s->beforeGaps[c] == nullptr) {
            return digregFail(kSrcStartPage, __LINE__, n);
        }
        set->runLists[c] = MakeRunList(s, c, n);
        if (set->runLists[c] == nullptr) return digregFail(kSrcStartPage, __LINE__, c);
    }
    return 0;
}

int pdl_endjob_for_digreg(PrinterContext *context) {
    if (context == nullptr) return digregFail(kSrcEndJob, __LINE__, -1);
    if (HTIBandSet *set = context->digregPage) {
        for (HTI &entry : set->entries) {
            // The planes are only reset; the single free for an entry is that of its buffer.
            for (HTIPlane &plane : entry.planes) plane = HTIPlane{};
            std::free(entry.buffer);
            entry.buffer = nullptr;
            entry.totalBytes = 0;
        }
        for (ShiftRunList *&list : set->runLists) FreeRunList(list);
        std::free(set);
        context->digregPage = nullptr;
    }
    // The state is freed last because the calls before it reach their memory through s. With both
    // context pointers cleared, a repeated call finds nothing to release and returns 0.
    if (DigregInfo *s = context->digregInfo) {
        FreeCmdGapArrayMemory(s);
        FreeDrvGapArrayMemory(s);
        FreeBeforeCorrectGapArrayMemory(s);
        FreeDigregInfoMemory(s);
        FreeAllColorImageBufferMemory(s->image.finished);
        FreeAllColorImageBufferMemory(s->image.filling);
        FreeAllColorAttributeBitMapMemory(s->attribute.finished);
        FreeAllColorAttributeBitMapMemory(s->attribute.filling);
        std::free(s->parameterFile);
        std::free(s);
        context->digregInfo = nullptr;
    }
    return 0;
}
