/*
 * Answers two extended methods of the printer object by parsing big-endian request bytes and
 * building big-endian reply bytes. The entry point at the end picks a handler by method number and
 * passes on the extended part of the state. Method 12 only reads that state, while method 11
 * writes to it: the data items it stores are the ones a later method 12 data request returns.
 * Parameters that fail a handler's checks yield nullopt instead of a reply.
 */
#include "tools/zvsimprinter/extended.h"

#include <algorithm>
#include <set>

namespace zvsim {
namespace {

constexpr uint8_t kStatus = 1, kConsumables = 2, kJobIds = 3, kJobInfo = 4, kData = 6;
constexpr uint8_t kJobOperation = 5, kSetData = 9;
constexpr uint32_t kWirelessSettings = 200790;

// Appends the low `width` bytes of v, highest first: 0x1234 at width 2 adds 12 34. Higher bytes
// are dropped silently, so a count or length must fit its field.
void put(Bytes &out, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Does no bounds check: the caller must have made sure that b holds four bytes from `at`.
uint32_t get32(const Bytes &b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

Bytes header(uint8_t kind) {
    Bytes b;
    put(b, 1, 2);
    b.push_back(kind);
    b.push_back(0);
    return b;
}

// A received job's entry: no details beyond zero words.
Bytes plain_entry() {
    Bytes e;
    // The entry carries its own length word, so it is 34 bytes long, and put_entry then writes 34
    // in front of it.
    put(e, 32, 2);
    e.resize(e.size() + 32, 0);
    return e;
}

void put_entry(Bytes &out, const Bytes &entry) {
    put(out, static_cast<uint32_t>(entry.size()), 2);
    out.insert(out.end(), entry.begin(), entry.end());
}

std::optional<Bytes> method12(ExtendedState &x, const Bytes &p, std::size_t received_jobs) {
    // The first byte counts the bytes after it, so a bare kind request is {1, kind}.
    if (p.size() < 2 || p[0] + 1u != p.size()) return std::nullopt;
    const uint8_t kind = p[1];
    std::vector<uint32_t> ids;
    if (p.size() >= 3) {
        // With identifiers, the third byte is their count and the size must match exactly: two
        // make 3 + 4 * 2 = 11 bytes, with a first byte of 10.
        if (p.size() != 3 + 4u * p[2]) return std::nullopt;
        for (std::size_t i = 0; i < p[2]; ++i) ids.push_back(get32(p, 3 + 4 * i));
    }
    Bytes b = header(kind);
    switch (kind) {
        case kStatus:
            put(b, x.status_word_count, 2);
            for (const uint32_t w : x.status_words) put(b, w, 4);
            put(b, 0, 2);
            // This counts entries, not the words inside them.
            put(b, static_cast<uint32_t>(x.status_entries.size()), 2);
            for (const auto &e : x.status_entries)
                for (const uint32_t w : e) put(b, w, 4);
            put(b, 0, 2);
            put_entry(b, plain_entry());
            return b;
        case kConsumables:
            put(b, static_cast<uint32_t>(4 * x.consumables.size()), 2);
            for (const uint32_t w : x.consumables) put(b, w, 4);
            return b;
        case kJobIds: {
            // The set merges and sorts both sources: entries 2 and 7 with three received jobs give
            // 1, 2, 3, 7, with 2 listed once.
            std::set<uint32_t> all;
            for (const auto &[id, entry] : x.job_entries) all.insert(id);
            for (std::size_t i = 1; i <= received_jobs; ++i) all.insert(static_cast<uint32_t>(i));
            put(b, static_cast<uint32_t>(all.size()), 2);
            for (const uint32_t id : all) put(b, id, 4);
            return b;
        }
        case kJobInfo:
            put(b, static_cast<uint32_t>(ids.size()), 2);
            for (const uint32_t id : ids) {
                const auto it = x.job_entries.find(id);
                // An unknown or empty job still gets an entry, which keeps the entries in step
                // with the count and order of the identifiers asked for.
                put_entry(b, it != x.job_entries.end() && !it->second.empty() ? it->second
                                                                              : plain_entry());
            }
            return b;
        case kData: {
            // Unknown identifiers are skipped here, so the items are gathered apart and their
            // number is written before them once it is known.
            Bytes items;
            uint32_t n = 0;
            for (const uint32_t id : ids) {
                const auto it = x.data_items.find(id);
                if (it == x.data_items.end()) continue;
                put(items, id, 4);
                put(items, static_cast<uint32_t>(it->second.size()), 2);
                items.insert(items.end(), it->second.begin(), it->second.end());
                ++n;
            }
            put(b, n, 2);
            b.insert(b.end(), items.begin(), items.end());
            return b;
        }
        default: return std::nullopt;
    }
}

// Method 11: {u16 length, u8 kind, u8 code, ...}.
std::optional<Bytes> method11(ExtendedState &x, const Bytes &p) {
    if (p.size() < 4) return std::nullopt;
    const uint8_t kind = p[2], code = p[3];
    // Operations: {u16 6, kind, code, u32 value}; kind 5 is a job's, any other the device's.
    if (kind != kSetData && p.size() == 8 && p[0] == 0 && p[1] == 6) {
        x.operations.push_back({kind, code, get32(p, 4)});
        // {ok, command, error}: the operations are carried out without an error.
        Bytes b = {1, kind, 0};
        // A device operation gets its value echoed, making seven reply bytes; a job's reply stops
        // at three.
        if (kind != kJobOperation) put(b, get32(p, 4), 4);
        return b;
    }
    if (p[2] != kSetData || p.size() < 5) return std::nullopt;
    // SetData items from byte 5: {u32 id, u16 length, value}.
    std::vector<uint32_t> stored;
    std::size_t at = 5;
    while (at + 6 <= p.size()) {
        const uint32_t id = get32(p, at);
        const std::size_t length = static_cast<std::size_t>(p[at + 4]) << 8 | p[at + 5];
        // An item that claims more bytes than remain ends the request without a reply.
        if (at + 6 + length > p.size()) return std::nullopt;
        // The wireless settings carry keys, which must never come back in a logged reply.
        if (id != kWirelessSettings)
            x.data_items[id] = Bytes(p.begin() + at + 6, p.begin() + at + 6 + length);
        // The wireless identifier is acknowledged like the others, though its value is not kept.
        stored.push_back(id);
        at += 6 + length;
    }
    // The count is a single byte, so it is capped at 255, and the loop below echoes just that many
    // identifiers.
    Bytes b = {1, kSetData, 0, static_cast<uint8_t>(std::min<std::size_t>(stored.size(), 255))};
    for (std::size_t i = 0; i < b[3]; ++i) put(b, stored[i], 4);
    return b;
}

}  // namespace

std::optional<Bytes> answer_extended(State &state, uint16_t method, const Bytes &params,
                                     std::size_t received_jobs) {
    // Only method 12 needs the number of received jobs, for its identifier list.
    if (method == 12) return method12(state.extended, params, received_jobs);
    if (method == 11) return method11(state.extended, params);
    return std::nullopt;
}

}  // namespace zvsim
