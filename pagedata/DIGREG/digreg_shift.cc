// Per-block line shifts of each colour from the printer's registration gaps, and the blend-patch
// revision that keeps runs of equal shifts away from lengths the printer renders badly.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagedata/DIGREG/digreg_state.h"

namespace {

// Unwanted run lengths of NG list 0: a run strictly inside (lo, hi) is cut to lo.
struct NgPair {
    int8_t lo, hi;
};
// Both ends are themselves allowed: 14 is cut to 13, while 13 and 15 stay. The open intervals do
// not overlap, so a length matches at most one pair and the search can stop at the first hit.
constexpr NgPair pTesmoPatchNGPointDefault[31] = {
    {13, 15},   {17, 21},   {23, 28},   {29, 31},   {35, 39},   {40, 43},   {48, 51},  {51, 53},
    {53, 55},   {56, 59},   {69, 73},   {74, 77},   {77, 80},   {80, 83},   {83, 85},  {85, 87},
    {87, 89},   {89, 91},   {91, 93},   {93, 95},   {95, 97},   {97, 99},   {99, 102}, {102, 104},
    {105, 107}, {107, 110}, {110, 113}, {113, 116}, {117, 119}, {120, 123}, {124, 127}};

constexpr int kMaxRuns = 38;

// The whole part of y rounded half away from zero, kept to a range where it converts safely;
// anything that large is limited to the shift window later anyway.
int RoundShift(double y) {
    const double rounded = y >= 0 ? std::trunc(y + 0.5) : std::trunc(y - 0.5);
    // The negated comparison also catches NaN, which fails every comparison and could not be
    // converted to int. Halves go outwards: 2.5 becomes 3 and -2.5 becomes -3.
    if (!(rounded < 1 << 20)) return 1 << 20;
    if (!(rounded > -(1 << 20))) return -(1 << 20);
    return static_cast<int>(rounded);
}

// Revised lengths of runs against the NG list; false when a length leaves 1..128.
bool ReviseLengths(const std::vector<int> &runs, std::vector<int> &revised) {
    if (runs.size() > kMaxRuns) return false;
    revised.clear();
    int sum = 0, revisedSum = 0;
    for (int length : runs) {
        sum += length;
        // What earlier runs lost is added to the next run before it is checked. Lengths 14 and 18
        // become 13 and then 32 - 13 = 19, which is cut to 17. Lengths are only ever cut, so the
        // revised total cannot exceed the original, and the copy loops in ReviseColour rely on
        // that to stay within the stretch.
        const int l = sum - revisedSum;
        if (l < 1 || l > 128) return false;
        int out = l;
        for (const NgPair &pair : pTesmoPatchNGPointDefault) {
            if (pair.lo < l && l < pair.hi) {
                out = pair.lo;
                break;
            }
        }
        revised.push_back(out);
        revisedSum += out;
    }
    return true;
}

// Revises blocks [0, m) of one colour's stretch in place; refusals log and leave it as it was.
void ReviseColour(const DigregInfo *state, int *shift, BeforeCorrectGap *entry, int m) {
    if (m <= 0) return;
    if (state->resolution > 600) {
        (void)digregFail(kSrcTesmo, __LINE__, state->resolution);
        return;
    }
    // mode records the direction of the slopes and t the first block after the turn. At most one
    // change, 4 to 2 or 2 to 4, is accepted.
    int mode = 0, t = 0, turnsSeen = 0;
    for (int i = 1; i < m; ++i) {
        const int before = entry[i - 1].slope, now = entry[i].slope;
        if (before == now) continue;
        if (before == 4 && now == 2) {
            mode = 3;
        } else if (before == 2 && now == 4) {
            mode = 4;
        } else {
            (void)digregFail(kSrcTesmo, __LINE__, before * 16 + now);
            return;
        }
        t = i;
        if (++turnsSeen > 1) {
            (void)digregFail(kSrcTesmo, __LINE__, turnsSeen);
            return;
        }
    }
    // Without a turn the whole stretch is handled as the right side, starting from block 0. Slope
    // 1 marks a level line, which is left alone.
    if (turnsSeen == 0) {
        t = 0;
        switch (entry[0].slope) {
            case 4: mode = 1; break;
            case 2: mode = 2; break;
            case 1: return;
            default: (void)digregFail(kSrcTesmo, __LINE__, entry[0].slope); return;
        }
    }
    const bool twoSided = mode == 3 || mode == 4;

    // Runs are measured outwards from the turn, to the right from t and to the left from t - 1.
    // Cut lengths therefore pull blocks towards the turn, and whatever is lost gathers at the
    // outer ends.
    std::vector<int> right, left;
    for (int i = t; i < m;) {
        int j = i;
        while (j < m && shift[j] == shift[i]) ++j;
        right.push_back(j - i);
        i = j;
    }
    if (twoSided) {
        for (int i = t - 1; i >= 0;) {
            int j = i;
            while (j >= 0 && shift[j] == shift[i]) --j;
            left.push_back(i - j);
            i = j;
        }
    }
    std::vector<int> rightRevised, leftRevised;
    // Both sides have to pass before anything is changed, so a refusal on one side does not leave
    // the colour half revised.
    if (!ReviseLengths(right, rightRevised) || (twoSided && !ReviseLengths(left, leftRevised))) {
        (void)digregFail(kSrcTesmo, __LINE__, -1);
        return;
    }

    std::vector<int> newShift(shift, shift + m);
    std::vector<BeforeCorrectGap> newEntry(entry, entry + m);
    // p is where the next revised run is written and q where the original run starts. They drift
    // apart as runs are cut: for 14 and 18 cut to 13 and 17, p ends at 30 and q at 32.
    int p = t, q = t, lastQ = t;
    for (size_t k = 0; k < right.size(); ++k) {
        for (int i = 0; i < rightRevised[k]; ++i) {
            newShift[p + i] = shift[q];
            newEntry[p + i] = entry[q];
        }
        lastQ = q;
        p += rightRevised[k];
        q += right[k];
    }
    // Blocks left over at the end form one more step in the direction the shifts were already
    // going. Shifts are the negated curve, so under slope 4, where the curve falls, they rise to
    // the right and the step is +1.
    const int rightStep = mode == 1 || mode == 4 ? 1 : -1;
    for (int i = p; i < m; ++i) {
        newShift[i] = shift[lastQ] + rightStep;
        newEntry[i] = entry[lastQ];
    }
    if (twoSided && t > 0) {
        // The left side is the mirror image: positions count down from t - 1, and the filler step
        // is the one seen when walking away from the turn.
        p = q = lastQ = t - 1;
        for (size_t k = 0; k < left.size(); ++k) {
            for (int i = 0; i < leftRevised[k]; ++i) {
                newShift[p - i] = shift[q];
                newEntry[p - i] = entry[q];
            }
            lastQ = q;
            p -= leftRevised[k];
            q -= left[k];
        }
        const int leftStep = mode == 4 ? 1 : -1;
        for (int i = p; i >= 0; --i) {
            newShift[i] = shift[lastQ] + leftStep;
            newEntry[i] = entry[lastQ];
        }
    }
    // Slopes and values are written back along with the shifts, so the run lists built later see
    // entries that match the revised blocks.
    std::copy(newShift.begin(), newShift.end(), shift);
    std::copy(newEntry.begin(), newEntry.end(), entry);
}

// The unnarrowed shifts of the job, per colour; the revision and the limit work on these.
struct WideShifts {
    std::vector<int> colour[4];
};

int ReviseAll(DigregInfo *state, WideShifts &wide, double bindingOffset) {
    // A negative offset means right binding, whose leading blocks are removed from the arrays
    // later. They are left out so that they do not lengthen the first run.
    const int start = bindingOffset < 0 ? state->droppedBlocks : 0;
    const int m = state->blockCount - start;
    for (int c = 0; c < 4; ++c) {
        // Colours are revised independently: one that is refused keeps its shifts while the others
        // still change.
        ReviseColour(state, wide.colour[c].data() + start, state->beforeGaps[c] + start, m);
    }
    return 0;
}

}  // namespace

void FreeDigregShiftData(DigregShiftData *out) {
    if (out == nullptr) return;
    // Only the arrays belong to this call; the structure itself stays with the caller. Nulling the
    // entries makes a second call harmless.
    for (int8_t *&array : out->shifts) {
        std::free(array);
        array = nullptr;
    }
}

int TesmoPatchRivise(DigregInfo *state, DigregShiftData *out, double bindingOffset) {
    if (state == nullptr || out == nullptr) return digregFail(kSrcTesmo, __LINE__, -1);
    // Job set-up revises its unnarrowed shifts directly; this entry revises the shift data.
    WideShifts wide;
    for (int c = 0; c < 4; ++c) {
        if (out->shifts[c] == nullptr) return digregFail(kSrcTesmo, __LINE__, -1);
        wide.colour[c].assign(out->shifts[c], out->shifts[c] + state->blockCount);
    }
    // This also rewrites state->beforeGaps in place, while cmdGaps and drvGaps keep their values.
    ReviseAll(state, wide, bindingOffset);
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < state->blockCount; ++i) {
            out->shifts[c][i] = static_cast<int8_t>(wide.colour[c][i]);
        }
    }
    return 0;
}

int SetDigregShiftData(DigregInfo *state, DigregShiftData *out) {
    if (state == nullptr || out == nullptr) return digregFail(kSrcStartJob2, __LINE__, -1);
    const double resolution = state->resolution;
    // Dividing by 25.4 turns millimetres into dots, so xR is the distance in dots from the centre
    // to the outer measuring points. The product is formed in 64 bits so that it does not overflow
    // int.
    const double xR =
        static_cast<double>(static_cast<long long>(state->resolution) * state->sfrt) / 25.4;
    const int width = state->axisWidth;
    const int sfwd = state->sfwd;
    if (sfwd < 1 || width < 0) return digregFail(kSrcStartJob2, __LINE__, -1);
    // Rounded up, so a part-block at the end gets an entry of its own. A count above sgmx is
    // refused because the arrays below hold exactly sgmx entries.
    const int n = static_cast<int>((static_cast<long long>(width) + sfwd - 1) / sfwd);
    if (n > state->sgmx) return digregFail(kSrcStartJob2, __LINE__, n);
    out->axisWidth = width;
    out->blockWidth = sfwd;
    out->blockCount = n;

    state->droppedBlocks = state->bindRemainder = state->bindOffset = 0;
    state->bindMode = kBindNone;
    int offset = 0;
    int g = state->gutterPx;
    if (g > 0 && state->bindEdge == 2) {
        // Left binding drops only whole blocks but moves the curve by the full gutter. With g =
        // 100 and sfwd = 64, one block is dropped and the offset is 100.
        state->droppedBlocks = g / sfwd;
        state->bindRemainder = 0;
        state->bindOffset = g;
        state->bindMode = kBindLeft;
        offset = g;
    } else if (g > 0 && state->bindEdge == 4) {
        // Right binding widens the gutter to whole blocks and stores it back, so page set-up works
        // with the widened value. With g = 100 and sfwd = 64 it becomes 128, two blocks are
        // dropped and the remainder is 0.
        g = sfwd * ((sfwd - 1 + g) / sfwd);
        state->gutterPx = g;
        state->droppedBlocks = g / sfwd;
        state->bindRemainder = g - sfwd * state->droppedBlocks;
        state->bindOffset = -state->bindRemainder;
        state->bindMode = kBindRight;
        offset = -g;
        // Dropping every block would leave no entry to repeat.
        if (state->droppedBlocks >= n) return digregFail(kSrcStartJob2, __LINE__, -1);
    }
    // Position of block 0 in dots from the centre of the axis, moved by the gutter. The curve
    // below is evaluated at the left edge of each block.
    const long long x0 = -(width / 2) + offset;

    const size_t sgmx = static_cast<size_t>(state->sgmx);
    bool allocated = true;
    for (int c = 0; c < 4; ++c) {
        // These pointers are overwritten without being freed, so arrays from an earlier job must
        // be released first. Allocation goes on after a failure, and fail then frees whatever was
        // obtained.
        out->shifts[c] = static_cast<int8_t *>(std::calloc(sgmx, 1));
        state->cmdGaps[c] = static_cast<int8_t *>(std::calloc(sgmx, 1));
        state->drvGaps[c] = static_cast<uint8_t *>(std::calloc(sgmx, 1));
        state->beforeGaps[c] =
            static_cast<BeforeCorrectGap *>(std::calloc(sgmx, sizeof(BeforeCorrectGap)));
        allocated = allocated && out->shifts[c] != nullptr && state->cmdGaps[c] != nullptr &&
                    state->drvGaps[c] != nullptr && state->beforeGaps[c] != nullptr;
    }
    auto fail = [&](int line) {
        FreeDigregShiftData(out);
        FreeCmdGapArrayMemory(state);
        FreeDrvGapArrayMemory(state);
        FreeBeforeCorrectGapArrayMemory(state);
        return digregFail(kSrcStartJob2, line, -1);
    };
    if (!allocated) return fail(__LINE__);

    WideShifts wide;
    for (int c = 0; c < 4; ++c) {
        // The gaps are in thousandths of a millimetre: at 600 dots per inch, a gap of 100 is 600 *
        // 100 / 25.4 / 1000, about 2.36 dots.
        const double yL = resolution * state->gaps.gaps[3 * c] / 25.4 / 1000;
        const double yC = resolution * state->gaps.gaps[3 * c + 1] / 25.4 / 1000;
        const double yR = resolution * state->gaps.gaps[3 * c + 2] / 25.4 / 1000;
        // a, b and yC describe the parabola through the left, centre and right gaps at -xR, 0 and
        // +xR. With gaps of 2, 0 and 4 dots, a * xR * xR is 3 and b * xR is 1, which gives 3 - 1 =
        // 2 on the left and 3 + 1 = 4 on the right.
        const double a = ((yR + yL) / 2 - yC) / (xR * xR);
        const double b = (yR - yL) / (xR + xR);
        state->profile[c][0] = a;
        state->profile[c][1] = b;
        state->profile[c][2] = yC;
        std::vector<int> &shift = wide.colour[c];
        shift.assign(static_cast<size_t>(n), 0);
        BeforeCorrectGap *entry = state->beforeGaps[c];
        for (int i = 0; i < n; ++i) {
            const double x = static_cast<double>(x0 + static_cast<long long>(i) * sfwd);
            const double y = a * x * x + b * x + yC;
            entry[i].value = y;
            shift[i] = RoundShift(y);
        }
        const double vertex = a != 0 ? b / (-2 * a) : 0;
        // No curvature: the line is level (1), falling (4) or rising (2) for all blocks. Dividing
        // by a for the vertex has to be avoided in this case.
        if (a == 0) {
            const uint8_t slope = b == 0 ? 1 : (b < 0 ? 4 : 2);
            for (int i = 0; i < n; ++i) entry[i].slope = slope;
        } else if (n > 0 && vertex >= static_cast<double>(x0) &&
                   vertex <= static_cast<double>(x0 + width)) {
            int m = 0;
            for (int i = 1; i < n; ++i) {
                // The unrounded values are compared because many neighbouring blocks round to the
                // same shift. On a tie the first block is kept.
                if (a > 0 ? entry[i].value < entry[m].value : entry[i].value > entry[m].value) {
                    m = i;
                }
            }
            // Taken before the loop because shift[m] itself changes in it. Moving the extreme
            // level one step back merges it with its neighbours: 5 4 3 3 4 5 becomes 5 4 4 4 4 5
            // when a is positive.
            const int extreme = shift[m];
            for (int i = 0; i < n; ++i) {
                entry[i].slope = a > 0 ? (i < m ? 4 : 2) : (i < m ? 2 : 4);
                if (shift[i] == extreme) shift[i] += a > 0 ? 1 : -1;
            }
        } else {
            // With the turning point off the page the slope keeps one direction, read from b, the
            // gradient at the centre.
            for (int i = 0; i < n; ++i) entry[i].slope = b < 0 ? 4 : 2;
        }
        // From here on shifts run opposite to the curve, while the slope codes still describe the
        // curve itself.
        for (int &s : shift) s = -s;
    }

    if (state->exbp != 0) {
        // ReviseAll takes the length of its stretch from blockCount, so it has to be set before
        // the call.
        state->blockCount = n;
        if (ReviseAll(state, wide, offset) != 0) return fail(__LINE__);
    }

    // Limited while still wide: narrowing first would wrap a large shift to the other direction.
    const int lowest = state->trll - state->ajln;
    const int highest = state->trlu - state->ajln - 1;
    state->blockCount = n;
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < n; ++i) {
            int s = wide.colour[c][i];
            if (s + state->ajln < state->trll) s = lowest;
            if (s + state->ajln > state->trlu - 1) s = highest;
            state->cmdGaps[c][i] = static_cast<int8_t>(s);
            state->drvGaps[c][i] = static_cast<uint8_t>(s + state->ajln);
            // Only the shift data handed out gets the extra line on rising blocks; cmdGaps and
            // drvGaps hold the limited shift as it is.
            out->shifts[c][i] = static_cast<int8_t>(state->beforeGaps[c][i].slope == 2 ? s + 1 : s);
        }
    }

    // Right binding: the dropped blocks leave the state's arrays.
    const int d = state->droppedBlocks;
    if (state->bindMode == kBindRight && d > 0) {
        state->blockCount = n - d;
        for (int c = 0; c < 4; ++c) {
            // The ranges overlap whenever fewer than half the blocks are dropped, hence memmove.
            // out->shifts is not moved and still starts with the dropped blocks.
            std::memmove(state->cmdGaps[c], state->cmdGaps[c] + d, static_cast<size_t>(n - d));
            std::memmove(state->drvGaps[c], state->drvGaps[c] + d, static_cast<size_t>(n - d));
            std::memmove(state->beforeGaps[c], state->beforeGaps[c] + d,
                         static_cast<size_t>(n - d) * sizeof(BeforeCorrectGap));
        }
    }
    // The freed places at the end repeat the last valid entry, and blockCount returns to n. With n
    // = 10 and d = 2, entries 2 to 9 move to 0 to 7, and 8 and 9 copy entry 7. The earlier refusal
    // to drop every block guarantees there is an entry to copy.
    if (n > state->blockCount && state->blockCount > 0) {
        const int last = state->blockCount - 1;
        for (int c = 0; c < 4; ++c) {
            for (int i = state->blockCount; i < n; ++i) {
                state->cmdGaps[c][i] = state->cmdGaps[c][last];
                state->drvGaps[c][i] = state->drvGaps[c][last];
                state->beforeGaps[c][i] = state->beforeGaps[c][last];
            }
        }
        state->blockCount = n;
    }
    return 0;
}
