// The numeric form record of a job or page, and the page-information record it is made from.
#ifndef ZV_PAGEDATA_FORM_INFO_H
#define ZV_PAGEDATA_FORM_INFO_H

#include <cstddef>
#include <cstdint>

#include "pkmodule/pipe_protocol.h"

// Form parameters written into the job, media and page headers of the page-data stream.
struct FormInfo {
    std::int32_t paperSize;      // paper size code
    std::int32_t orientation;    // 0 portrait, 1 landscape
    std::int32_t mediaType;      // media type code, -1 for none
    std::int32_t resolution;     // dots per inch
    std::int32_t color;          // 1 colour, 0 grey
    std::int32_t rotation;       // 0 to 3, set per page
    std::int32_t duplex;         // 1 two-sided, 0 one-sided
    std::int32_t bindEdge;       // 0 left, 1 right, 2 top, 3 bottom
    std::int32_t bindEdgeShift;  // millimetres
};

// Page information as nine zero-terminated texts: the record the packet module reports.
using PageInfoRecord = zvpipe::PageInfo;
inline constexpr std::size_t kPageInfoFieldSize = sizeof(PageInfoRecord::page_name);

#endif
