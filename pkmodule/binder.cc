#include "pkmodule/binder.h"

// Frees a binder header with everything it owns.
void destroy_zvpk_bind_header(ZvpkBindHeader* header)
{
    delete header;
}

// Frees a binder footer with everything it owns.
void destroy_zvpk_bind_footer(ZvpkBindFooter* footer)
{
    delete footer;
}
