// The job form from the page information, and small helpers shared by the band pipeline and
// registration correction: image depth, band width, line alignment and option lookup.
#ifndef ZV_PAGEDATA_FORM_PARAMS_H
#define ZV_PAGEDATA_FORM_PARAMS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/pdl_interface.h"
#include "pagedata/form_info.h"

struct PrinterContext;

// Fills form from the page information; paper names listed in convertNames (comma-separated)
// count as "Custom". 1 when every field is made, else 0 (errorno as the field helpers set it).
int getFormParam(std::string_view convertNames, std::uint32_t modelMethod,
                 const PageInfoRecord &pageInfo, FormInfo &form);
// The same with the paper names and model-method bits of the context.
int getFormParam(const PrinterContext *context, const PageInfoRecord *pageInfo, FormInfo *form);

// Field helpers: 1 and the code in out, or 0 (see errorno notes in the source).
int get_page_size(std::string_view text, std::int32_t &out);
int get_page_orientation(std::string_view text, std::int32_t &out);
int get_media_type(std::string_view text, std::int32_t &out);
int get_resolution(std::string_view text, std::int32_t &out);
int get_color_mode(std::string_view text, std::int32_t &out);
int get_duplex_mode(std::string_view text, std::int32_t &out);
int get_bind_edge(std::string_view text, std::int32_t &out);
int get_bind_edge_shift(std::string_view text, std::int32_t &out);

// Rotation code of a page from the form's orientation and the page's own rotation code.
void get_image_degree(std::int32_t orientation, std::int32_t rotation, std::int32_t &out);

// Replaces pageName by "Custom" when it is one of the comma-separated names.
void convert_page_size(std::string &pageName, std::string_view names);

// Bits per pixel of an image type.
int GetImageDepth(std::int32_t type);
// Colour space of an image type: 10 for the colour types with a depth code, else 0.
int GetColorSpace(std::int32_t type);
// 1 for the colour image types, else 0.
int IsColor(std::int32_t type);
// Pixels in a line of the given bytes for the current page's image type; 0 without one.
int GetBandWidth(const PrinterContext *context, int bytes);
// Line alignment in bytes for a device version.
int GetBoundary(std::uint32_t deviceVersion);
// Width rounded up to the line alignment unit of a device version.
int GetAdjustAlignment(std::uint32_t deviceVersion, int width);

// Value of the first option whose key equals key without regard to case, or nullptr. The text
// belongs to the host.
const char *cups_option_get_value(const OptionlistEntry *options, std::string_view key);

// 1 when every byte is 0xFF (also for no bytes), else 0.
int checkWhiteLine(const std::uint8_t *bytes, std::size_t count);

// Nearest integer, halves away from zero; saturates outside the 32-bit range.
int double2int(double value);

// Formatted text to standard error.
void dbgMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Drawing state of a context: kept for the commands that may draw, not read by the page path.
struct SolidBrush {
    std::int32_t kind = 0;
    std::array<std::uint8_t, 3> color{};
    std::vector<std::uint8_t> data;  // pattern data of non-solid brushes
};

struct GraphicsState {
    std::array<float, 6> ctm{};  // 2 x 3 transformation matrix
    std::array<std::int32_t, 4> values{};
    std::array<SolidBrush, 2> brushes;
    std::vector<GraphicsState> saved;  // states saved by the page description
};

// Sets the matrix to the identity.
void InitializeCTM(GraphicsState &state);
// Makes brush index (0 or 1) a solid brush of the given colour.
void SetSolidBrush(GraphicsState &state, int index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Releases the pattern data of both brushes.
void DeleteBrushData(GraphicsState &state);
// Gives the context a fresh default drawing state; 0 without memory.
int InitializeGraphicsState(PrinterContext *context);
// Frees the context's drawing state with its brush data and saved states.
void CleanGraphicsState(PrinterContext *context);

#endif
