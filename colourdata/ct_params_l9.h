// The level-9 helpers that level 10 shares, on a level-9 view of a level-10 work record: the
// image, the copies and the free flag are the members both records carry.
#ifndef ZV_COLOURDATA_CT_PARAMS_L9_H
#define ZV_COLOURDATA_CT_PARAMS_L9_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "colour/CMLIB32/ct_records.h"
#include "colour/calib_records.h"
#include "colourdata/cmi_work.h"

namespace zv::colourdata {

// Borrows the level-10 record's shared members as a level-9 record for its lifetime and writes
// them back at its end.
class Level9View {
public:
    explicit Level9View(void **work10);
    ~Level9View();
    Level9View(const Level9View &) = delete;
    Level9View &operator=(const Level9View &) = delete;
    // The work argument of the level-9 helpers; it points at null without a record.
    void **work() { return &pointer_; }
    CmiWorkCT *record() { return owner_ != nullptr ? &view_ : nullptr; }

private:
    CmiWorkCT10 *owner_;
    CmiWorkCT view_{};
    void *pointer_ = nullptr;
};

// Rows of the level-9 record's copies.
enum class CtCopy { kLut1 = 0, kLut2 = 1, kMonoLut = 2 };

void CtColourLuts(void **work, const char *printerName, int16_t mode, uint32_t cadType,
                  uint32_t *transferID, LUTPARAM *lutparam, LUTPARAMHQ *lutparamHQ);
// A copy of bytes of at least minimum bytes kept in the record's row, padded with the last
// element; or, when it cannot be allocated and the bytes are long enough, their own address
// (the free flag then cleared). Null when neither.
void *CtHandOut(CmiWorkCT &record, CtCopy row, std::size_t object, std::span<uint8_t> bytes,
                std::size_t minimum, std::size_t element);
uint32_t CtGrayToKID(void **work, const char *printerName);
int32_t CtSubObjectCount(void **work, const char *printerName);
int32_t CtSubObjectData(void **work, const char *printerName, uint32_t index, uint32_t *type,
                        uint32_t *initialize, uint32_t *reference, uint32_t *t300, uint32_t *t600,
                        uint32_t *t1200, uint32_t *t2400);
bool CtDefaultCalibTable(void **work, const char *printerName, uint32_t id, uint32_t inputDepth,
                         uint32_t outputDepth, void *table);
uint32_t CtCalibTargetCode(const USERCALIBTBL &entry, int16_t dither);

}  // namespace zv::colourdata

#endif
