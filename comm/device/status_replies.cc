/*
 * Writes the XML replies for device status, consumables and job lists from the words a printer
 * request returned. MakeReply opens a writer, runs a body that adds keys through Reply, and closes
 * the writer into the caller's text and length. The result word carries command, error and count:
 * each body writes "Command" first, and on an error it adds "Error" and stops. The set...
 * functions write single sections to a writer that is already open, so their keys land at whatever
 * level is open at that moment. Codes become names through tables here and in xml_codes.h.
 */
#include "comm/device/status_replies.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "comm/device/bidi_xml.h"
#include "comm/device/xml_codes.h"

namespace {

// One named bit of a status word. Bits without a row are dropped silently, and names are written
// in row order, not bit order.
struct BitName {
    uint32_t bit;
    const char *name;
};

// Bit-name tables, in writing order.
constexpr BitName kConsumableBits[] = {
    {0x1, "Toner_Black"},    {0x2, "Toner_Cyan"},    {0x4, "Toner_Magenta"},
    {0x8, "Toner_Yellow"},   {0x100, "Drum_Black"},  {0x200, "Drum_Cyan"},
    {0x400, "Drum_Magenta"}, {0x800, "Drum_Yellow"}, {0x8000, "OPC"}};
// Serves both "Equipment" and "PaperWarning": 0x14 writes CS1 and CS3.
constexpr BitName kEquipmentBits[] = {{0x1, "MPTray"},        {0x4, "CS1"},
                                      {0x8, "CS2"},           {0x10, "CS3"},
                                      {0x20, "CS4"},          {0x80, "CS2OVER"},
                                      {0x100, "CS3OVER"},     {0x200, "CS4OVER"},
                                      {0x10000, "Duplex"},    {0x20000, "NIC"},
                                      {0x40000, "Wlan"},      {0x1000000, "FDTray"},
                                      {0x2000000, "FUTray"},  {0x4000000, "CrgType1"},
                                      {0x8000000, "CrgType2"}};
// Row order differs from bit order here: 0xA0 writes Consumable before Calibration.
constexpr BitName kOperationBits[] = {{0x1, "ErrorSkip"},
                                      {0x2, "Setting"},
                                      {0x4, "Utility"},
                                      {0x10, "NICUtil"},
                                      {0x80, "Consumable"},
                                      {0x20, "Calibration"},
                                      {0x400, "NeedSetTime"},
                                      {0x800, "ShowWarningDisplayDetails"},
                                      {0x1000, "ChangeFirmUpdateMode"}};
// 0x1100 writes JM_Output first and then JM_FrontCover, since the 0x100 row stands near the end.
constexpr BitName kJamBits[] = {{0x1, "JM_MPTray"},       {0x4, "JM_CS1"},
                                {0x8, "JM_CS2"},          {0x10, "JM_CS3"},
                                {0x20, "JM_CS4"},         {0x400, "JM_Duplex"},
                                {0x1000, "JM_Output"},    {0x2000, "JM_RearCover"},
                                {0x100, "JM_FrontCover"}, {0x8000, "JM_UpperCover"}};
// A word with just unnamed bits, such as 0x2, writes no key at all.
constexpr BitName kCoverBits[] = {{0x1, "CV_Front"}, {0x4, "CV_Upper"}, {0x20, "CV_Rear"}};
// 0x30 writes WT_EjectPaper before WT_LiftUp, following the rows.
constexpr BitName kWaitBits[] = {{0x1, "WT_Cleaning"},    {0x2, "WT_Initial"},
                                 {0x4, "WT_Calib"},       {0x80, "WT_Regi"},
                                 {0x20, "WT_EjectPaper"}, {0x10, "WT_LiftUp"}};
constexpr BitName kOtherWarningBits[] = {{0x1, "OW_CalibFail"},     {0x2, "OW_RegiFail"},
                                         {0x10, "OW_BeltCleaning"}, {0x40, "OW_CRG_Access"},
                                         {0x80, "OW_CISSensorNG"},  {0x100, "OW_FUserLifeWarn"}};

// The bit names are plain ASCII, so their bytes are the same in either encoding; text that came
// from the printer is written as UTF-8.
constexpr const char *kLatin1 = "LATIN1";
constexpr const char *kUtf8 = "UTF-8";
// The stride between paper entries, of which WritePaper reads the first four words: entry 2 starts
// at word 14.
constexpr std::size_t kPaperEntryWords = 7;

// The writes of one reply; results of single writes do not change the reply's outcome.
class Reply {
public:
    // Reads the record without a test, so every caller checks record for null first. The object
    // owns neither handle nor writer and closes nothing, so several may work on one writer in
    // turn.
    Reply(BidiCommonRec *record, ZvXmlWriter *writer) : bidi_(record->bidi), writer_(writer) {}

    // Signed: a word cast from 0x80000000 or above is written as a negative number.
    void Long(const char *key, int32_t value) {
        Bidi_zvxmlwrapSet_Long(bidi_, writer_, key, value);
    }
    // A table text; nothing for a code without a name.
    void Name(const char *key, const char *text, const char *encoding = kLatin1) {
        if (text != nullptr)
            Bidi_zvxmlwrapSet_String(bidi_, writer_, key, text, int(std::strlen(text)), encoding);
    }
    // A printer's own text, made safe for the document.
    void PrinterText(const char *key, std::string_view text) {
        // The length passed on is that of the converted text, which may differ from the length of
        // the input.
        const std::string safe = zv::comm::XmlSafeText(text, kUtf8);
        Bidi_zvxmlwrapSet_String(bidi_, writer_, key, safe.c_str(), int(safe.size()), kUtf8);
    }
    // True when the dictionary is open. Call CloseDict only then, or the nesting of the document
    // breaks.
    bool OpenDict(const char *key, int index) {
        return Bidi_zvxmlwrapSet_OpenDict(bidi_, writer_, key, index) == 0;
    }
    void CloseDict() { Bidi_zvxmlwrapSet_CloseDict(bidi_, writer_); }
    // Writes the names of the set bits as an array under key. With 0x5 and the consumable table
    // the array holds Toner_Black and Toner_Magenta.
    void BitNames(const char *key, uint32_t bits, std::span<const BitName> table) {
        bool open = false;
        for (const BitName &b : table) {
            if ((bits & b.bit) == 0) continue;
            // The array is opened at the first name found, so a word without named bits leaves no
            // empty array behind.
            if (!open) {
                // Without an open array the names would have no place to go, so the whole key is
                // given up.
                if (Bidi_zvxmlwrapSet_OpenArray(bidi_, writer_, key) != 0) return;
                open = true;
            }
            Bidi_zvxmlwrapSet_StringToArray(bidi_, writer_, b.name, int(std::strlen(b.name)),
                                            kLatin1);
        }
        if (open) Bidi_zvxmlwrapSet_CloseArray(bidi_, writer_);
    }

private:
    // Both are borrowed from the caller and must outlive this object.
    BidiHandle bidi_;
    ZvXmlWriter *writer_;
};

// The shared body of the public bit writers below. It returns 0 even when no bit is named or a
// write fails; -1 means a null argument.
int WriteBits(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits,
              std::span<const BitName> table) {
    if (record == nullptr || writer == nullptr || key == nullptr) return -1;
    Reply(record, writer).BitNames(key, bits, table);
    return 0;
}

// One paper entry's keys.
void WritePaper(Reply &reply, const uint32_t *entry) {
    // The entry's words are source, size, type and orientation, in this order. A code without a
    // name leaves out its key, and the others are still written.
    reply.Name("PaperSource", getPaperSourceStr(entry[0]));
    reply.Name("PaperSize", getPaperSizeStr(entry[1]));
    reply.Name("PaperType", getPaperTypeStr(entry[2]));
    reply.Name("Orientation", getPaperOrientationStr(entry[3]));
}

// A job's text: its bytes up to its length or its terminator; " " when empty.
std::string_view JobText(const ordoExString &text) {
    // The view points into the job's own memory or to a literal, so it must be used while the job
    // is alive.
    if (text.text == nullptr || text.length == 0) return " ";
    // The text may fill its length without a terminator, so the search is bounded: length 10 with
    // "abc" and a zero gives 3 bytes.
    const std::size_t n = strnlen(text.text, text.length);
    return n == 0 ? std::string_view(" ") : std::string_view(text.text, n);
}

// The result word holds the command in bits 0 to 7, the error in bits 8 to 15 and the count above:
// 0x00030502 is command 2, error 5, count 3.
uint8_t CommandByte(uint32_t result) {
    return result & 0xFF;
}
uint8_t ErrorByte(uint32_t result) {
    return (result >> 8) & 0xFF;
}
uint16_t CountOf(uint32_t result) {
    return result >> 16;
}

// Opens a reply, lets body write it and closes it into text and length.
template <typename Body>
int MakeReply(BidiCommonRec *record, char **text, int *length, Body body) {
    // Checked before the writer is opened, so a bad call leaves nothing to close.
    if (record == nullptr || text == nullptr || length == nullptr) return -1;
    ZvXmlWriter *writer = bidi_common_setxmlopen(record);
    if (writer == nullptr) return -1;
    Reply reply(record, writer);
    // The body has no result of its own: it may stop early, and the writer is closed all the same,
    // which yields a shorter reply. The outcome is that of closing.
    body(reply, writer);
    return bidi_common_setxmlclose(record, writer, text, length, 0);
}

// Status words by index and how each is written.
enum class StatusKind {
    Group,
    Detail,
    Equipment,
    Operation,
    Consumable,
    Jam,
    Cover,
    Wait,
    Other,
    Model
};
// Ties a status word's index to its key and to the way WriteStatusWords turns it into text.
struct StatusRow {
    std::size_t word;
    const char *key;
    StatusKind kind;
};
// Words 15 and 16 have no row and are not written. The highest index is 18, so the caller's array
// must hold at least 19 words.
constexpr StatusRow kStatusRows[] = {
    {0, "StatusGroup", StatusKind::Group},
    {1, "Status", StatusKind::Detail},
    {2, "Equipment", StatusKind::Equipment},
    {3, "Operation", StatusKind::Operation},
    {4, "PaperWarning", StatusKind::Equipment},
    {5, "TonerLifenoticeWarning", StatusKind::Consumable},
    {6, "TonerOUT2Warning", StatusKind::Consumable},
    {7, "TonerOUT1Warning", StatusKind::Consumable},
    {8, "TonerMemoryWarning", StatusKind::Consumable},
    {9, "ConsumableError", StatusKind::Consumable},
    {10, "JamAccess", StatusKind::Jam},
    {11, "CoverPos", StatusKind::Cover},
    {12, "WaitDetail", StatusKind::Wait},
    {13, "OtherWar", StatusKind::Other},
    {14, "TonerOUT3Warning", StatusKind::Consumable},
    {17, "TonerAccess", StatusKind::Consumable},
    {18, "ModelCode", StatusKind::Model},
};

// Group, Detail and Model turn the whole word into one name; the other kinds read it as a set of
// bits. A new StatusKind needs its case here, or its rows write nothing.
void WriteStatusWords(Reply &reply, const uint32_t *words) {
    for (const StatusRow &row : kStatusRows) {
        const uint32_t w = words[row.word];
        switch (row.kind) {
            case StatusKind::Group: reply.Name(row.key, getDeviceStatusStr(w)); break;
            case StatusKind::Detail: reply.Name(row.key, getDetailStatusStr(w)); break;
            case StatusKind::Model: reply.Name(row.key, getModelCodeStr(w)); break;
            case StatusKind::Equipment: reply.BitNames(row.key, w, kEquipmentBits); break;
            case StatusKind::Operation: reply.BitNames(row.key, w, kOperationBits); break;
            case StatusKind::Consumable: reply.BitNames(row.key, w, kConsumableBits); break;
            case StatusKind::Jam: reply.BitNames(row.key, w, kJamBits); break;
            case StatusKind::Cover: reply.BitNames(row.key, w, kCoverBits); break;
            case StatusKind::Wait: reply.BitNames(row.key, w, kWaitBits); break;
            case StatusKind::Other: reply.BitNames(row.key, w, kOtherWarningBits); break;
        }
    }
}

}  // namespace

int setPaperStatusInfo(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint16_t count,
                       const uint32_t *entries) {
    if (record == nullptr || writer == nullptr || key == nullptr) return -1;
    // A null array is accepted with a count of zero, which writes nothing and returns 0.
    if (count != 0 && entries == nullptr) return -1;
    Reply reply(record, writer);
    for (uint16_t i = 0; i < count; ++i) {
        // An entry that cannot be opened is skipped and the rest still follow; i keeps counting,
        // so later entries keep their own index.
        if (!reply.OpenDict(key, i)) continue;
        WritePaper(reply, entries + i * kPaperEntryWords);
        reply.CloseDict();
    }
    return 0;
}

int setServiceErrorInfo(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint16_t count,
                        const uint32_t *codes) {
    if (record == nullptr || writer == nullptr || key == nullptr) return -1;
    if (count != 0 && codes == nullptr) return -1;
    Reply reply(record, writer);
    for (uint16_t i = 0; i < count; ++i) {
        if (!reply.OpenDict(key, i)) continue;
        // The returned string is heap memory owned here, so it is freed once Name has written it.
        // If it is null, Name writes no key and free does nothing, leaving an empty dictionary.
        char *code = getServiceErrorStr(codes[i]);
        reply.Name("Code", code);
        std::free(code);
        reply.CloseDict();
    }
    return 0;
}

int setJobInfo(BidiCommonRec *record, ZvXmlWriter *writer, uint16_t entrySize,
               const ordoExJobDetail *job) {
    if (record == nullptr || writer == nullptr) return -1;
    // A missing job is not an error: nothing is written and the result is 0.
    if (entrySize == 0 || job == nullptr) return 0;
    Reply reply(record, writer);
    // The texts are written even without the numeric part, and an empty one still gets its key,
    // with a blank.
    reply.PrinterText("Document", JobText(job->text1));
    reply.PrinterText("User", JobText(job->text2));
    // The four numeric keys need both a length and a pointer; words must then hold at least four
    // values.
    if (job->innerLength != 0 && job->words != nullptr) {
        reply.Long("JobID", int32_t(job->words[0]));
        reply.Name("JobStatus", getJobStatusStr(job->words[1]), kUtf8);
        reply.Long("TotalPage", int32_t(job->words[2]));
        reply.Long("PrintedPage", int32_t(job->words[3]));
    }
    return 0;
}

int setConsumableInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                           uint32_t bits) {
    // Zero bits succeed without writing the key. The same holds for the other bit writers that
    // follow.
    return WriteBits(record, writer, key, bits, kConsumableBits);
}
int setEquipmentInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                          uint32_t bits) {
    return WriteBits(record, writer, key, bits, kEquipmentBits);
}
int setOperationInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                          uint32_t bits) {
    return WriteBits(record, writer, key, bits, kOperationBits);
}
int setJamInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits) {
    return WriteBits(record, writer, key, bits, kJamBits);
}
int setCoverInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits) {
    return WriteBits(record, writer, key, bits, kCoverBits);
}
int setWaitDetailInfoToXml(BidiCommonRec *record, ZvXmlWriter *writer, const char *key,
                           uint32_t bits) {
    return WriteBits(record, writer, key, bits, kWaitBits);
}
int setOtherWarning(BidiCommonRec *record, ZvXmlWriter *writer, const char *key, uint32_t bits) {
    return WriteBits(record, writer, key, bits, kOtherWarningBits);
}

extern "C" {

int bidi_mirva_makexmldata_for_GetStatus(BidiCommonRec *record, uint32_t result,
                                         const uint32_t *statusWords, uint16_t errorPaperCount,
                                         const uint32_t *errorPaper, uint16_t paperCount,
                                         const uint32_t *papers, uint16_t serviceErrorCount,
                                         const uint32_t *codes, const ordoExJobEntry *currentJob,
                                         char **text, int *length, const char *area) {
    // The section writers called inside use the same writer, so they add to this reply, while
    // their return values are ignored: one failed section does not stop the next.
    return MakeReply(record, text, length, [&](Reply &reply, ZvXmlWriter *writer) {
        reply.Long("Command", convertOrdoCommand2Xml(CommandByte(result)));
        // An error reply holds just the command and the error, even if the other arguments carry
        // data.
        if (ErrorByte(result) != 0) {
            reply.Long("Error", getErrorCodeForXml(ErrorByte(result)));
            return;
        }
        // The count only decides whether the words are written at all; WriteStatusWords reads up
        // to index 18 regardless of its value.
        if (CountOf(result) != 0 && statusWords != nullptr) WriteStatusWords(reply, statusWords);
        // Sections whose data is missing are left out like empty ones.
        if (errorPaperCount != 0 && errorPaper != nullptr)
            setPaperStatusInfo(record, writer, "ErrorPaperStatus", 1, errorPaper);
        // Unlike the error paper above, which writes one entry whatever its count, this list
        // writes all paperCount entries.
        if (paperCount != 0 && papers != nullptr)
            setPaperStatusInfo(record, writer, "PaperList", paperCount, papers);
        if (serviceErrorCount != 0 && codes != nullptr)
            setServiceErrorInfo(record, writer, "ServiceErrorCode", serviceErrorCount, codes);
        // No dictionary is opened here, so the current job's keys stand at the top level of the
        // reply, unlike those in a job list.
        if (currentJob != nullptr)
            setJobInfo(record, writer, currentJob->entryLength, currentJob->detail);
        // Goes out with the default LATIN1 encoding and without the XmlSafeText step that job
        // texts get.
        if (area != nullptr) reply.Name("AreaInfo", area);
    });
}

int bidi_mirva_makexmldata_for_GetConsumableStatus(BidiCommonRec *record, uint32_t result,
                                                   const uint32_t *values, char **text,
                                                   int *length) {
    // The position is the index in values: "Absent" comes from values[4] and "Warning5" from
    // values[9]. Reordering the keys would attach them to the wrong words.
    static constexpr const char *kBitKeys[] = {"Warning1",    "Warning2", "Warning3", "Warning4",
                                               "Absent",      "Misplace", "MemError", "MountError",
                                               "SealedError", "Warning5"};
    // Key i takes byte i % 4 of values[10 + i / 4]. With values[10] = 0x64503C28, Remain_Y is 40,
    // Remain_M 60, Remain_C 80 and Remain_K 100; DrumRemain_Y is the lowest byte of values[11].
    static constexpr const char *kRemainKeys[] = {"Remain_Y",     "Remain_M",     "Remain_C",
                                                  "Remain_K",     "DrumRemain_Y", "DrumRemain_M",
                                                  "DrumRemain_C", "DrumRemain_K"};
    return MakeReply(record, text, length, [&](Reply &reply, ZvXmlWriter *) {
        reply.Long("Command", convertOrdoCommand2Xml(CommandByte(result)));
        if (ErrorByte(result) != 0) {
            reply.Long("Error", getErrorCodeForXml(ErrorByte(result)));
            return;
        }
        // Without values the reply holds the command alone and still counts as made. Otherwise the
        // array must have 12 words.
        if (values == nullptr) return;
        for (std::size_t i = 0; i < std::size(kBitKeys); ++i)
            reply.BitNames(kBitKeys[i], values[i], kConsumableBits);
        // Values 10 and 11 hold one byte per colour, yellow in the lowest.
        for (std::size_t i = 0; i < std::size(kRemainKeys); ++i)
            reply.Long(kRemainKeys[i], int32_t((values[10 + i / 4] >> (8 * (i % 4))) & 0xFF));
    });
}

int bidi_mirva_makexmldata_for_GetJobInfo(BidiCommonRec *record, uint32_t result,
                                          const ordoExJobEntry *entries, char **text, int *length,
                                          int32_t command) {
    return MakeReply(record, text, length, [&](Reply &reply, ZvXmlWriter *writer) {
        // The command is written as the caller gives it; the command byte of result is not used in
        // this reply.
        reply.Long("Command", command);
        if (ErrorByte(result) != 0) {
            reply.Long("Error", getErrorCodeForXml(ErrorByte(result)));
            return;
        }
        if (entries == nullptr) return;
        // The count comes from the upper half of result, so entries must hold that many:
        // 0x00030000 reads three.
        for (uint16_t i = 0; i < CountOf(result); ++i) {
            // Each job gets its own dictionary under the one key, told apart by index. A job
            // without detail leaves its dictionary empty.
            if (!reply.OpenDict("JobList", i)) continue;
            setJobInfo(record, writer, entries[i].entryLength, entries[i].detail);
            reply.CloseDict();
        }
    });
}

// The replies above only read the job entries, so releasing them is a separate step, passed on to
// the ordo code together with the count.
void z_FreeJobInfo(ordoExJobEntry *entries, uint32_t count) {
    zv::ordo::free_ex_job_entries(entries, count);
}

}  // extern "C"
