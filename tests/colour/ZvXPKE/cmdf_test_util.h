// Loads builder-made colour data files through the engine's real loader (from a file).
#ifndef ZV_TESTS_COLOUR_ZVXPKE_CMDF_TEST_UTIL_H
#define ZV_TESTS_COLOUR_ZVXPKE_CMDF_TEST_UTIL_H

#include <string>

#include "colour/ZvXPKE/cmdf_reader.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {

// One loaded image, freed when it goes.
class LoadedCmdf {
public:
    // The bytes go to disk first so that the loader's own file handling is exercised. If the
    // loader refuses the file, image_ is null and no error is raised, so a test that needs an
    // image must check get() itself.
    explicit LoadedCmdf(const Bytes &bytes) {
        writeFile(dir_.file("colour.dat"), std::string(bytes.begin(), bytes.end()));
        image_ = ke_CMDFIF_LoadFile(dir_.file("colour.dat").c_str());
    }
    ~LoadedCmdf() { ke_CMDFIF_Free(image_); }
    // The destructor frees the image, so a copy would free it a second time.
    LoadedCmdf(const LoadedCmdf &) = delete;
    LoadedCmdf &operator=(const LoadedCmdf &) = delete;
    const void *get() const { return image_; }
    const uint8_t *bytes() const { return static_cast<const uint8_t *>(image_); }

private:
    // Declared before image_, so the folder is ready when the constructor body writes into it.
    TempDir dir_{"zvcmdf"};
    void *image_ = nullptr;
};

// Calls the getter of a family.
inline int GetBlock(CmdfFamily family, const void *image, const char *printer, uint32_t dataID,
                    const void **block, uint32_t *size) {
    // There is no default branch: a value outside the enum drops to the -1 below, which equals
    // neither 0 nor 1 and so fails a test that expects either.
    switch (family) {
        case CmdfFamily::kHalftone: return ke_CMDFIF_GetHTdata(image, printer, dataID, block, size);
        case CmdfFamily::kColourTable:
            return ke_CMDFIF_GetCTdata(image, printer, dataID, block, size);
        case CmdfFamily::kColourMatching:
            return ke_CMDFIF_GetCMSdata(image, printer, dataID, block, size);
        case CmdfFamily::kColourBalance:
            return ke_CMDFIF_GetCBCdata(image, printer, dataID, block, size);
        case CmdfFamily::kCalibration:
            return ke_CMDFIF_GetCalibdata(image, printer, dataID, block, size);
        case CmdfFamily::kImageEnhancement:
            return ke_CMDFIF_GetKEdata(image, printer, dataID, block, size);
    }
    return -1;
}

}  // namespace zv::test

#endif
