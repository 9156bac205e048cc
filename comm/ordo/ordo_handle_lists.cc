/*
 * Reads the printer's calibration objects, and its profiles and look-up tables, into two lists
 * kept on the connection record, and answers questions about single objects from them. A list call
 * asks the printer for object handles, fetches their attributes in one Get2 request, and walks the
 * reply into entries, while the caller receives the handles. The info calls send nothing and only
 * search the kept list, so a list call has to come first. Each list is one memory block holding a
 * 16-bit count and fixed-size entries. Entries own further memory, so a list must be released
 * through its dispose function.
 */
#include "comm/ordo/ordo_handle_lists.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_entries.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_support.h"
#include "comm/ordo/ordo_outputs.h"

using zv::ordo::Cursor;
using zv::ordo::WorkHandle;

namespace {

using Value = std::span<const uint8_t>;

constexpr int32_t kMissing = -50;

// Where the printer keeps its calibration objects, profiles and look-up tables.
constexpr uint32_t kCalibrationService = 2013;
constexpr uint16_t kCalibrationClass = 1013;
constexpr uint32_t kProfileService = 2023;
constexpr uint16_t kProfileClass = 1019;
constexpr uint32_t kLookUpTableService = 2021;
constexpr uint16_t kLookUpTableClass = 1016;
constexpr uint8_t kHandleListKind = 23;
// Written into `use` for every look-up table entry, so the info call reports 241 for a table
// whatever attribute 12507 said.
constexpr uint8_t kLookUpTableUse = 241;

// The kept list of a handle: its count and its entries.
template <typename Entry>
struct Kept {
    // Borrowed: a Kept is only a view and frees nothing. count() takes null as an empty list, but
    // the other members need a real handle.
    McdHandle list;
    uint16_t count() const { return list == nullptr ? 0 : *static_cast<uint16_t *>(list->data); }
    void setCount(uint16_t n) { *static_cast<uint16_t *>(list->data) = n; }
    // Points into the handle's block, which may move when it grows, so a pointer taken before
    // reserve or append must not be used after it.
    Entry *entries() const {
        return reinterpret_cast<Entry *>(static_cast<uint8_t *>(list->data) +
                                         kOrdoHandleListEntries);
    }
    // Room for `n` entries (at least one), the count kept.
    bool reserve(std::size_t n) {
        const std::size_t bytes =
            kOrdoHandleListEntries + std::max<std::size_t>(n, 1) * sizeof(Entry);
        // Handle sizes are passed as int32_t, so a larger value would turn negative in the cast
        // below.
        if (bytes > 0x7FFFFFFF) return false;
        // A list is never shrunk here; when the block is already large enough, entry pointers stay
        // valid.
        if (std::size_t(list->size) >= bytes) return true;
        return Mcd_Mem_SetHandleSize(list, int32_t(bytes)) == MCD_NO_ERR;
    }
    // Linear search in which the first entry wins if a handle was listed twice. The result holds
    // only until the next append.
    Entry *find(uint32_t handle) const {
        Entry *e = entries();
        for (uint16_t i = 0; i < count(); ++i) {
            if (e[i].handle == handle) return &e[i];
        }
        return nullptr;
    }
    // A new zero-filled entry at the end; null when there is no room.
    Entry *append() {
        // At 65535 entries the 16-bit count would wrap to 0 on the increment below, so the list
        // counts as full.
        if (count() == 0xFFFF || !reserve(std::size_t(count()) + 1)) return nullptr;
        // Taken only after reserve, which may have moved the block. The clearing that follows
        // matters because disposing a list frees whatever pointers its entries hold.
        Entry *e = entries() + count();
        *e = Entry{};
        // Raised last, so the list never counts an entry whose pointers are not yet cleared.
        setCount(uint16_t(count() + 1));
        return e;
    }
};

template <typename Entry>
McdHandle newList() {
    // The zero fill makes the count start at 0; there is room for one entry before the first
    // growth.
    return Mcd_Mem_NewHandleClear(int32_t(kOrdoHandleListEntries + sizeof(Entry)));
}

// Resizes a table handle (made when absent) to `size` and copies the bytes; copies nothing when
// it cannot.
void setHandleBytes(McdHandle &handle, const uint8_t *source, uint8_t size) {
    if (handle == nullptr) {
        handle = Mcd_Mem_NewHandle(size);
        if (handle == nullptr) return;
    } else if (Mcd_Mem_SetHandleSize(handle, size) != MCD_NO_ERR) {
        return;
    }
    std::memcpy(handle->data, source, size);
    // The info call copies as many bytes as this size says, so it has to be exactly the length of
    // the table.
    handle->size = size;
}

// The table slot of a part: 9, 8, 7, 1 of 11613 are slots 0 to 3, of 11614 slots 4 to 7.
int tableSlot(uint16_t id, uint8_t kind) {
    int slot = -1;
    switch (kind) {
        case 9: slot = 0; break;
        case 8: slot = 1; break;
        case 7: slot = 2; break;
        case 1: slot = 3; break;
        default: return -1;
    }
    // Kind 8, for example, is slot 1 under 11613 and slot 5 under 11614. Unknown kinds have
    // already returned -1, so the offset cannot turn them into a real slot.
    return id == 11614 ? slot + 4 : slot;
}

// The value is a part count, then for each part a kind byte, a length byte and that many bytes.
// Under 11613, the bytes 01 09 02 AA BB put AA BB into slot 0. A value that is cut short ends the
// walk, and parts already stored stay.
void setTables(ordoCalibrationEntry &e, uint16_t id, Value v) {
    Cursor at(v.data(), v.size());
    uint8_t parts = 0;
    if (!at.u8(parts)) return;
    for (uint8_t i = 0; i < parts; ++i) {
        uint8_t kind = 0;
        uint8_t length = 0;
        if (!at.u8(kind) || !at.u8(length)) return;
        // The address is taken before skip moves the cursor, but the bytes are used only after
        // skip has confirmed that `length` of them are left.
        const uint8_t *bytes = at.here();
        if (!at.skip(length)) return;
        // A part of unknown kind is dropped after its bytes were skipped, so the next part is
        // still read from the right place.
        if (const int slot = tableSlot(id, kind); slot >= 0)
            setHandleBytes(e.tables[slot], bytes, length);
    }
}

// Stores one attribute value; a value shorter than its layout or an id it does not know is left.
void setCalibrationAttribute(ordoCalibrationEntry &e, uint16_t id, Value v) {
    // Values with a layout of their own are handled here and return; the remaining ids use just
    // the first byte and are handled in the second switch.
    switch (id) {
        case 11609:
            if (v.size() >= 4) e.size = ordoGet32(v.data());
            return;
        case 180:
            if (v.size() >= 8) ORDO2MacDateTime(v.data(), &e.time, 0);
            return;
        case 11613:
        case 11614: setTables(e, id, v); return;
        case 11616:
            if (v.empty()) return;
            e.resolutionType = v[0];
            // Only type 8 carries the two 16-bit resolutions. For other types, or a type 8 value
            // under 5 bytes, the type is stored and both resolutions keep their earlier values.
            if (v[0] == 8 && v.size() >= 5) {
                e.resolutionX = int16_t(ordoGet16(v.data() + 1));
                e.resolutionY = int16_t(ordoGet16(v.data() + 3));
            }
            return;
        default: break;
    }
    if (v.empty()) return;
    const uint8_t byte = v[0];
    switch (id) {
        case 178: e.character = byte; break;
        case 11610:
            // Sets one of bits 16 to 20: byte 1 gives 0x10000, byte 3 gives 0x40000 and byte 5
            // gives 0x100000.
            if (byte >= 1 && byte <= 5) e.type |= 0x10000u << (byte - 1);
            break;
        // Fills the low byte of the field that 11610 also writes. Both use OR, so the two
        // attributes may arrive in either order.
        case 11611: e.type |= byte; break;
        case 11617: e.density = byte; break;
        case 11612: e.targetMedium = byte; break;
        case 11618: e.inputDepth = byte; break;
        case 11619: e.outputDepth = byte; break;
        default: break;
    }
}

void setProfileAttribute(ordoProfileEntry &e, uint16_t id, Value v) {
    Cursor at(v.data(), v.size());
    switch (id) {
        case 288:
            if (v.size() >= 8) {
                e.a = ordoGet32(v.data());
                e.b = ordoGet32(v.data() + 4);
            }
            return;
        case 287: {
            uint16_t codeSet = 0;
            uint8_t name[256];
            // The code set is read only to move the cursor past it. name[0] is the text length, so
            // the extra byte copies the length along with the text.
            if (at.u16(codeSet) && zv::ordo::readString8(at, name, 255))
                std::memcpy(e.groupName, name, std::size_t(name[0]) + 1);
            return;
        }
        case 12502:
        case 11918: {
            uint16_t codeSet = 0;
            uint16_t length = 0;
            uint8_t shortLength = 0;
            // Both ids fill the same name, but 12502 has an 8-bit length and 11918 a 16-bit one.
            // The comma expression widens the short length and yields true, so a length of 0 is
            // not taken for a failed read.
            const bool head = at.u16(codeSet) &&
                              (id == 12502 ? (at.u8(shortLength) && (length = shortLength, true))
                                           : at.u16(length));
            if (!head || at.left() < length) return;
            // Asks for at least one byte, since malloc(0) may return null and an empty name would
            // then look like a lack of memory.
            auto *copy = static_cast<uint8_t *>(std::malloc(std::max<std::size_t>(length, 1)));
            if (copy == nullptr) return;
            std::memcpy(copy, at.here(), length);
            // The old name goes only once the new copy exists, so a failed allocation keeps it and
            // a repeated attribute does not leak.
            std::free(e.nameData);
            e.nameData = copy;
            e.nameLength = length;
            return;
        }
        default: break;
    }
    if (v.empty()) return;
    switch (id) {
        case 179: e.value179 = v[0]; break;
        case 12506: e.colourSpace = v[0]; break;
        case 178: e.character = v[0]; break;
        case 12507: e.use = v[0]; break;
        default: break;
    }
}

// Walks the objects of Get2 reply data, handing each handle and its entries to `visit`, which
// answers the entry its values go to (null: the values are stepped over).
template <typename Entry, typename Visit, typename Set>
bool walkObjects(const uint8_t *data, uint32_t length, uint32_t objects, Visit visit, Set set) {
    // An empty reply may come with a null pointer, which is fine only when no objects are
    // expected.
    if (data == nullptr) return objects == 0;
    Cursor at(data, length);
    for (uint32_t o = 0; o < objects; ++o) {
        uint32_t handle = 0;
        uint16_t entries = 0;
        // Each object starts with a 32-bit handle and a 16-bit number of entries. False means the
        // data ended early; objects walked before that point stay stored.
        if (!at.u32(handle) || !at.u16(entries)) return false;
        // Used only for this object's values, because the next visit may grow the list and move
        // its entries.
        Entry *entry = visit(handle);
        // The entries are walked even when there is nowhere to store them, because the cursor must
        // pass them to reach the next object's handle.
        const bool whole = zv::ordo::walkEntries(at, entries, [&](uint16_t id, Value v) {
            if (entry != nullptr) set(*entry, id, v);
            return true;
        });
        if (!whole) return false;
    }
    return true;
}

void disposeCalibrationEntry(ordoCalibrationEntry &e) {
    for (McdHandle &table : e.tables) {
        if (table != nullptr) Mcd_Mem_DisposeHandle(table);
        // Cleared so that releasing the same entry twice frees nothing the second time.
        table = nullptr;
    }
}

void disposeProfileEntry(ordoProfileEntry &e) {
    // An entry that never received a name holds null, which free ignores.
    std::free(e.nameData);
    e.nameData = nullptr;
}

template <typename Entry, typename Release>
void disposeList(McdHandle &list, Release release) {
    if (list == nullptr) return;
    Kept<Entry> kept{list};
    // The entries' own memory goes first, because the pointers to it lie inside the block disposed
    // below.
    for (uint16_t i = 0; i < kept.count(); ++i) release(kept.entries()[i]);
    Mcd_Mem_DisposeHandle(list);
    list = nullptr;
}

// Turns the caller's flags into attribute ids in the table's order. 11614 is absent because
// readSecondTables requests it separately. With no matching flag the result is empty and the
// caller skips its Get2.
std::vector<uint16_t> calibrationIds(uint32_t flags) {
    static constexpr std::array<std::pair<uint32_t, uint16_t>, 11> kOrder = {{
        {kOrdoCalCharacter, 178},
        {kOrdoCalSize, 11609},
        {kOrdoCalTime, 180},
        {kOrdoCalTables, 11613},
        {kOrdoCalType, 11610},
        {kOrdoCalTypeLow, 11611},
        {kOrdoCalResolution, 11616},
        {kOrdoCalDensity, 11617},
        {kOrdoCalTargetMedium, 11612},
        {kOrdoCalInputDepth, 11618},
        {kOrdoCalOutputDepth, 11619},
    }};
    std::vector<uint16_t> ids;
    for (const auto &[flag, id] : kOrder) {
        if ((flags & flag) != 0) ids.push_back(id);
    }
    return ids;
}

// The second read of 11614 for the kept entries of character 2. Protocol statuses are taken as
// "not offered"; memory and transport failures are returned.
int32_t readSecondTables(ordoGlueRec *glue, McdHandle reply) {
    Kept<ordoCalibrationEntry> kept{glue->calibrationList};
    std::vector<uint32_t> handles;
    for (uint16_t i = 0; i < kept.count(); ++i) {
        // The character is known only if the first read asked for kOrdoCalCharacter; otherwise it
        // is still zero here and no object is selected.
        if (kept.entries()[i].character == 2) handles.push_back(kept.entries()[i].handle);
    }
    if (handles.empty()) return 0;
    const uint16_t id = 11614;
    uint32_t size = 0;
    uint16_t answered = 0;
    const int32_t rc = glue_ordoGet2(glue, uint16_t(handles.size()), handles.data(), 1, &id, reply,
                                     &size, &answered);
    // When the printer refuses 11614, the list from the first read stands, with slots 4 to 7
    // unfilled.
    if (rc != 0) return checkORDOError(rc) ? 0 : rc;
    // Updates instead of parsing, so the tables join the entries already kept and no duplicates
    // are appended. The smaller of the two sizes keeps the walk within the reply block.
    if (!zv::ordo::update_calibration_objects(
            glue->calibrationList, static_cast<const uint8_t *>(reply->data),
            std::min<uint32_t>(size, uint32_t(reply->size)), answered))
        return kOrdoStatusShort;
    return 0;
}

int32_t readCalibrationList(ordoGlueRec *glue, McdHandle handle, uint16_t *count, uint32_t flags) {
    WorkHandle reply(RecievePacketSize(glue->session));
    if (reply.handle == nullptr) return kOrdoNoMemory;
    // The empty list is made before any request, so a printer without usable calibration still
    // leaves a list that the info call can search.
    if (glue_ordoCreate_CalibrationListBuf(glue) != 0) return kOrdoNoMemory;
    std::vector<uint8_t> kinds;
    int32_t rc = zv::ordo::read_attribute_value(glue, kCalibrationService, 129, kinds);
    if (rc != 0) return rc;
    // The first byte says how many kinds follow, limited to the bytes present: 03 01 02 claims
    // three but gives two.
    const std::size_t listed =
        kinds.empty() ? 0 : std::min<std::size_t>(kinds[0], kinds.size() - 1);
    const auto first = kinds.begin() + (kinds.empty() ? 0 : 1);
    const auto last = first + std::ptrdiff_t(listed);
    // Without kind 1 or 2 the call succeeds with a count of 0 and an empty list, and no objects
    // are requested.
    if (std::find_if(first, last, [](uint8_t k) { return k == 1 || k == 2; }) == last) return 0;

    uint32_t size = 0;
    rc = glue_ordoListObjects2(glue, kCalibrationClass, kHandleListKind, kCalibrationService, 0,
                               handle, &size, count);
    if (rc != 0) return rc;
    const std::vector<uint16_t> ids = calibrationIds(flags);
    if (!ids.empty() && *count > 0) {
        uint16_t answered = 0;
        rc = glue_ordoGet2(glue, *count, static_cast<const uint32_t *>(handle->data),
                           uint16_t(ids.size()), ids.data(), reply.handle, &size, &answered);
        if (rc != 0) return rc;
        // Reserving for all answered objects at once turns a lack of memory into an error here; a
        // failed append during the parse would only drop the entry silently.
        if (!Kept<ordoCalibrationEntry>{glue->calibrationList}.reserve(answered))
            return kOrdoNoMemory;
        const std::span<const uint8_t> data = reply.bytes(size);
        if (!zv::ordo::parse_calibration_objects(glue->calibrationList, data.data(),
                                                 uint32_t(data.size()), answered))
            return kOrdoStatusShort;
    }
    // Has to come last: it picks its objects from the entries parsed above and overwrites the
    // reply buffer.
    if ((flags & kOrdoCalSecondTables) != 0) return readSecondTables(glue, reply.handle);
    return 0;
}

// Profiles (false) or look-up tables (true): listed, read and appended to the kept list.
int32_t readProfileKind(ordoGlueRec *glue, bool lookUpTables, std::vector<uint32_t> &listed) {
    static constexpr uint16_t kProfileIds[] = {288, 179, 12506, 178, 287, 12502, 12507};
    static constexpr uint16_t kTableIds[] = {11918, 179, 178};
    WorkHandle objects(RecievePacketSize(glue->session));
    WorkHandle reply(RecievePacketSize(glue->session));
    if (objects.handle == nullptr || reply.handle == nullptr) return kOrdoNoMemory;
    uint32_t size = 0;
    uint16_t count = 0;
    int32_t rc = glue_ordoListObjects2(
        glue, lookUpTables ? kLookUpTableClass : kProfileClass, kHandleListKind,
        lookUpTables ? kLookUpTableService : kProfileService, 0, objects.handle, &size, &count);
    if (rc != 0 || count == 0) return rc;
    // Points into `objects`, while Get2 writes its answer into `reply`. The two need separate
    // handles because the request reads this array.
    const auto *handles = static_cast<const uint32_t *>(objects.handle->data);
    listed.insert(listed.end(), handles, handles + count);
    const std::span<const uint16_t> ids = lookUpTables ? std::span<const uint16_t>(kTableIds)
                                                       : std::span<const uint16_t>(kProfileIds);
    uint16_t answered = 0;
    rc = glue_ordoGet2(glue, count, handles, uint16_t(ids.size()), ids.data(), reply.handle, &size,
                       &answered);
    if (rc != 0) return rc;
    const std::span<const uint8_t> data = reply.bytes(size);
    if (!zv::ordo::parse_profile_objects(glue->profileList, data.data(), uint32_t(data.size()),
                                         answered, lookUpTables))
        return kOrdoStatusShort;
    return 0;
}

// A look-up table needs only value179 equal to 2, whatever `which` is. For profiles, `which` 1 and
// 2 test the bits of a and b together, and other values let everything through. With a 0x80, b 0,
// value179 2 and colour space 4, a profile passes for 2 but fails for 1.
bool passesFilter(const ordoProfileEntry &e, bool lookUpTable, uint32_t which) {
    if (lookUpTable) return e.value179 == 2;
    const uint32_t words = e.a | e.b;
    if (which == 1) return (words & 0x1) != 0 && e.value179 == 2 && e.colourSpace == 3;
    if (which == 2)
        return (words & 0x186) != 0 && e.value179 == 2 &&
               (e.colourSpace == 3 || e.colourSpace == 4);
    return true;
}

int32_t readProfileList(ordoGlueRec *glue, McdHandle handle, uint16_t *count, uint32_t which) {
    if (glue_ordoCreate_ProfileListBuf(glue) != 0) return kOrdoNoMemory;
    std::vector<uint8_t> value;
    int32_t rc = zv::ordo::read_attribute_value(glue, kOrdoSupervisorObject, 1002, value);
    if (rc != 0) return rc;
    const std::vector<uint16_t> ids = zv::ordo::supported_identifiers(value);
    auto has = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Both the class and its service must be among the printer's identifiers; otherwise that kind
    // is not requested and the call goes on without it.
    const bool profiles = has(kProfileClass) && has(kProfileService);
    const bool tables = has(kLookUpTableClass) && has(kLookUpTableService) &&
                        glue_ordoSupportLookUpTableAttribute(glue, 0x1) != 0 &&
                        glue_ordoSupportLookUpTableAttribute(glue, 0x2) != 0 &&
                        glue_ordoSupportLookUpTableAttribute(glue, 0x4) != 0;
    std::vector<uint32_t> listed;
    if (profiles && (rc = readProfileKind(glue, false, listed)) != 0) return rc;
    // Look-up tables follow the profiles in the kept list.
    const uint16_t profileEntries = Kept<ordoProfileEntry>{glue->profileList}.count();
    if (tables && (rc = readProfileKind(glue, true, listed)) != 0) return rc;
    // Entries that fail the filter take their own handle out of the caller's list, found by
    // value: an object the printer skipped has no entry and shifts nothing.
    Kept<ordoProfileEntry> kept{glue->profileList};
    // Entries from index profileEntries on are look-up tables: with 3 profiles and 2 tables,
    // indices 0 to 2 are profiles and 3 and 4 are tables. Filtering shortens only the caller's
    // handles; a rejected entry stays in the kept list and can still be queried.
    for (uint16_t i = 0; i < kept.count(); ++i) {
        const ordoProfileEntry &e = kept.entries()[i];
        if (passesFilter(e, i >= profileEntries, which)) continue;
        if (const auto it = std::find(listed.begin(), listed.end(), e.handle); it != listed.end())
            listed.erase(it);
    }
    // Two lists of up to 65535 handles each are joined, so the sum may not fit the 16-bit count.
    // The count is written only after the handles are stored.
    if (listed.size() > 0xFFFF || !zv::ordo::store_words(handle, listed)) return kOrdoNoMemory;
    *count = uint16_t(listed.size());
    return 0;
}

}  // namespace

namespace zv::ordo {

bool parse_calibration_objects(McdHandle list, const uint8_t *data, uint32_t length,
                               uint32_t objects) {
    Kept<ordoCalibrationEntry> kept{list};
    return walkObjects<ordoCalibrationEntry>(
        data, length, objects,
        [&](uint32_t handle) {
            // When there is no room for an entry, its values are stepped over and the walk goes
            // on, so true does not prove that every object was kept.
            ordoCalibrationEntry *e = kept.append();
            if (e != nullptr) e->handle = handle;
            return e;
        },
        setCalibrationAttribute);
}

bool update_calibration_objects(McdHandle list, const uint8_t *data, uint32_t length,
                                uint32_t objects) {
    Kept<ordoCalibrationEntry> kept{list};
    // A handle that has no kept entry gives null, and its values are passed over.
    return walkObjects<ordoCalibrationEntry>(
        data, length, objects, [&](uint32_t handle) { return kept.find(handle); },
        setCalibrationAttribute);
}

bool parse_profile_objects(McdHandle list, const uint8_t *data, uint32_t length, uint32_t objects,
                           bool lookUpTables) {
    Kept<ordoProfileEntry> kept{list};
    return walkObjects<ordoProfileEntry>(
        data, length, objects,
        [&](uint32_t handle) {
            ordoProfileEntry *e = kept.append();
            if (e != nullptr) {
                e->handle = handle;
                // Covers a table that comes with no attributes, for which the setter below never
                // runs.
                if (lookUpTables) e->use = kLookUpTableUse;
            }
            return e;
        },
        [&](ordoProfileEntry &e, uint16_t id, Value v) {
            setProfileAttribute(e, id, v);
            // A look-up table is marked whatever its attributes say.
            if (lookUpTables) e.use = kLookUpTableUse;
        });
}

}  // namespace zv::ordo

extern "C" {

int32_t glue_ordoCreate_CalibrationListBuf(ordoGlueRec *glue) {
    if (glue == nullptr) return kMissing;
    // Releases the previous list with the memory its entries own, which overwriting the pointer
    // would leak.
    glue_ordoDispose_CalibrationListBuf(glue);
    glue->calibrationList = newList<ordoCalibrationEntry>();
    return glue->calibrationList == nullptr ? kOrdoNoMemory : 0;
}

int32_t glue_ordoCreate_ProfileListBuf(ordoGlueRec *glue) {
    if (glue == nullptr) return kMissing;
    glue_ordoDispose_ProfileListBuf(glue);
    glue->profileList = newList<ordoProfileEntry>();
    return glue->profileList == nullptr ? kOrdoNoMemory : 0;
}

int32_t glue_ordoDispose_CalibrationListBuf(ordoGlueRec *glue) {
    if (glue == nullptr) return kMissing;
    disposeList<ordoCalibrationEntry>(glue->calibrationList, disposeCalibrationEntry);
    return 0;
}

int32_t glue_ordoDispose_ProfileListBuf(ordoGlueRec *glue) {
    if (glue == nullptr) return kMissing;
    disposeList<ordoProfileEntry>(glue->profileList, disposeProfileEntry);
    return 0;
}

int32_t glue_ordoGet_CalibrationHandleListToBuf(ordoGlueRec *glue, McdHandle handle,
                                                uint16_t *count, uint32_t flags) {
    if (count != nullptr) *count = 0;
    if (glue == nullptr || handle == nullptr || count == nullptr) return kMissing;
    // readCalibrationList can fail on its work buffer before it makes a new list. Dropping the old
    // one first keeps later queries from answering out of an earlier read.
    glue_ordoDispose_CalibrationListBuf(glue);
    return readCalibrationList(glue, handle, count, flags);
}

int32_t glue_ordoGet_CalibrationHandleInfoFromBuf(
    ordoGlueRec *glue, uint32_t object, uint32_t *size, DateTimeRec *time, uint8_t *character,
    uint32_t *type, McdHandle table1, McdHandle table2, McdHandle table3, McdHandle table4,
    McdHandle table5, McdHandle table6, McdHandle table7, McdHandle table8, uint8_t *resolutionType,
    int16_t *resolutionX, int16_t *resolutionY, uint8_t *density, uint8_t *targetMedium,
    uint8_t *inputDepth, uint8_t *outputDepth) {
    if (glue == nullptr || glue->calibrationList == nullptr) return kMissing;
    const ordoCalibrationEntry *e = Kept<ordoCalibrationEntry>{glue->calibrationList}.find(object);
    // An object without an entry gives 0 and leaves the outputs untouched, so callers should
    // preset them. The profile query gives -50 in the same case.
    if (e == nullptr) return 0;
    if (size != nullptr) *size = e->size;
    if (time != nullptr) {
        // The record is filled as 14 bytes, seven 16-bit fields from year to weekday. Their byte
        // order is that of ordoPut16, not necessarily the host's.
        const uint16_t fields[7] = {e->time.year,   e->time.month,  e->time.day,    e->time.hour,
                                    e->time.minute, e->time.second, e->time.weekday};
        uint8_t wire[14];
        for (int i = 0; i < 7; ++i) ordoPut16(wire + 2 * i, fields[i]);
        std::memcpy(time, wire, sizeof wire);
    }
    if (character != nullptr) *character = e->character;
    if (type != nullptr) *type = e->type;
    // table1 to table4 receive the parts of 11613 and table5 to table8 those of 11614, each group
    // in the order of kinds 9, 8, 7, 1.
    const McdHandle tables[8] = {table1, table2, table3, table4, table5, table6, table7, table8};
    for (int i = 0; i < 8; ++i) {
        const McdHandle part = e->tables[i];
        // A part the entry lacks leaves the caller's handle as it was, so an old table in it is
        // not emptied.
        if (tables[i] == nullptr || part == nullptr) continue;
        if (Mcd_Mem_SetHandleSize(tables[i], part->size) != MCD_NO_ERR) continue;
        std::memcpy(tables[i]->data, part->data, std::size_t(part->size));
    }
    if (resolutionType != nullptr) *resolutionType = e->resolutionType;
    if (resolutionX != nullptr) *resolutionX = e->resolutionX;
    if (resolutionY != nullptr) *resolutionY = e->resolutionY;
    if (density != nullptr) *density = e->density;
    if (targetMedium != nullptr) *targetMedium = e->targetMedium;
    if (inputDepth != nullptr) *inputDepth = e->inputDepth;
    if (outputDepth != nullptr) *outputDepth = e->outputDepth;
    return 0;
}

int32_t glue_ordoGet_ProfileHandleListToBuf(ordoGlueRec *glue, McdHandle handle, uint16_t *count,
                                            uint32_t which) {
    if (count != nullptr) *count = 0;
    if (glue == nullptr || handle == nullptr || count == nullptr) return kMissing;
    // The previous list needs no separate release here, since readProfileList starts by replacing
    // it.
    return readProfileList(glue, handle, count, which);
}

int32_t glue_ordoGet_ProfileHandleInfoFromBuf(ordoGlueRec *glue, uint32_t object,
                                              uint8_t *character, uint8_t *name, uint8_t *groupName,
                                              uint8_t *use, uint8_t *colourSpace) {
    if (glue == nullptr || glue->profileList == nullptr) return kMissing;
    const ordoProfileEntry *e = Kept<ordoProfileEntry>{glue->profileList}.find(object);
    if (e == nullptr) return kMissing;
    if (character != nullptr) *character = e->character;
    // Copies the raw bytes without a length or terminator, so the buffer must have room for the
    // whole name: up to 255 bytes from 12502 and 65535 from 11918. With no name stored, the buffer
    // is untouched.
    if (name != nullptr && e->nameData != nullptr) std::memcpy(name, e->nameData, e->nameLength);
    // Copies the length byte and the text, at most 256 bytes; an entry without a group name gives
    // a single zero byte.
    if (groupName != nullptr)
        std::memcpy(groupName, e->groupName, std::size_t(e->groupName[0]) + 1);
    if (use != nullptr) *use = e->use;
    if (colourSpace != nullptr) *colourSpace = e->colourSpace;
    return 0;
}

}  // extern "C"
