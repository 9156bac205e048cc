/*
 * Feeds a whole JBIG image to libjbig in one call and copies the first plane out before the
 * decoder state, which owns it, is freed.
 */
#include "tools/oracles/jbig_decode.h"

extern "C" {
#include <jbig.h>
}

namespace zv::testing {

std::optional<JbigImage> jbigDecode(std::span<const std::uint8_t> data) {
    jbg_dec_state s;
    jbg_dec_init(&s);
    // jbg_dec_in takes a non-const pointer, so it gets its own copy.
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    std::size_t used = 0;
    const int rc = jbg_dec_in(&s, copy.data(), copy.size(), &used);
    std::optional<JbigImage> out;
    if (rc == JBG_EOK) {
        JbigImage img;
        img.width = jbg_dec_getwidth(&s);
        img.height = jbg_dec_getheight(&s);
        const unsigned char *p = jbg_dec_getimage(&s, 0);
        if (p) {
            img.bits.assign(p, p + jbg_dec_getsize(&s));
            out = std::move(img);
        }
    }
    jbg_dec_free(&s);
    return out;
}

}  // namespace zv::testing
