#include "comm/common/transport.h"

#include <cerrno>

namespace zv::comm {

ReadResult ReadFull(Transport &transport, std::span<std::byte> into, Deadline deadline) {
    size_t got = 0;
    while (got < into.size()) {
        const ReadResult piece = transport.Read(into.subspan(got), deadline);
        if (piece.status != ReadStatus::kData) return {piece.status, got, piece.error};
        // A transport that answers more than it was given room for is broken: never trust it.
        if (piece.got == 0 || piece.got > into.size() - got) return {ReadStatus::kError, got, EIO};
        got += piece.got;
    }
    return {ReadStatus::kData, got, 0};
}

}  // namespace zv::comm
