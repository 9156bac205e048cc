// The binder level of the job stream: BinderStart, the SetBinder packets and BinderEnd.
#pragma once

#include <memory>

#include "pkmodule/buftool.h"

// The binder header chain; owns the document header that the job stream sends after it.
struct ZvpkBindHeader {
    BuflistPtr chain;
};

// The binder footer chain; owns the document footer that the job stream sends before it.
struct ZvpkBindFooter {
    BuflistPtr chain;
};

void destroy_zvpk_bind_header(ZvpkBindHeader* header);
void destroy_zvpk_bind_footer(ZvpkBindFooter* footer);

struct BindHeaderDeleter {
    void operator()(ZvpkBindHeader* header) const { destroy_zvpk_bind_header(header); }
};
struct BindFooterDeleter {
    void operator()(ZvpkBindFooter* footer) const { destroy_zvpk_bind_footer(footer); }
};
using ZvpkBindHeaderPtr = std::unique_ptr<ZvpkBindHeader, BindHeaderDeleter>;
using ZvpkBindFooterPtr = std::unique_ptr<ZvpkBindFooter, BindFooterDeleter>;
