// The page information both ends derive from a job's options: the packet module program answers
// it to command 17, and the page data generator's fallback fills it itself when the program
// cannot run. One rule, so both ends give the same nine texts for the same options.
#pragma once

#include "pkmodule/option_list.h"
#include "pkmodule/pipe_protocol.h"

namespace zvpipe {

// Fills all nine fields from the options (each text cut to 63 characters); absent options take
// their defaults: "A4", "portrait", "600", "gray", empty, empty, "Left", "0", "False".
void page_info_from_options(const OptionList *options, PageInfo &info);

}  // namespace zvpipe
