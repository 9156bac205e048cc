// The benchmark page: a 600 dpi A4 page of running text rendered by Ghostscript, or, without
// Ghostscript, a synthetic page of text-like strokes of the same size.
#pragma once

#include "tests/support/gs_render.h"

namespace zv::bench {

// The page, rendered once per process.
const zv::testing::BitmapPage &textPage600();

}  // namespace zv::bench
