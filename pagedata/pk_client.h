// The page data generator's side of the conversation with the packet module program: attribute
// texts, page data in pieces, page information, calibration and registration requests and the
// device clock. Works without the program too, keeping attributes locally and writing page data
// to the job's output itself.
#ifndef ZV_PAGEDATA_PK_CLIENT_H
#define ZV_PAGEDATA_PK_CLIENT_H

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/pdl_interface.h"
#include "pagedata/form_info.h"
#include "pagedata/pk_process.h"
#include "pkmodule/pipe_protocol.h"

struct OptionList;

// Page data is gathered up to this many bytes before it leaves in one data command (program) or
// one write (fallback): bands arrive a header and a few hundred bytes at a time, and every piece
// costs the program a command, a reply and a wake-up.
inline constexpr std::size_t kZvpkGatherSize = 256 * 1024;
// Size of the calibration request payload.
inline constexpr std::size_t kZvpkCalibPayloadSize = 8192;

enum : std::int32_t { kZvpkModeFallback = 0, kZvpkModeProgram = 1 };

// One client; made by zvpkNew, released by zvpkDestroy.
struct ZvpkClient {
    std::int32_t mode = kZvpkModeFallback;
    OptionList *options = nullptr;       // fallback: attributes parsed locally (owned)
    std::int32_t outputFd = -1;          // fallback: destination of page data
    std::int32_t pageCounter = 0;        // fallback: pages announced
    std::vector<std::uint8_t> gathered;  // page data not sent or written yet
    bool outputFailed =
        false;           // fallback: a write to the output failed; the job's data is incomplete
    pid_t process = -1;  // program mode: the program
    ZvpkPipes pipes;     // program mode: our ends of the three pipes (owned)
    // The program reported a failed data command: the job's data is incomplete, so every
    // later data, flush, next-page and end-of-output request fails.
    bool dataFailed = false;
    // The conversation is out of step (the program died, or a reply was unreadable or answered
    // another command): every later request fails without touching the pipes.
    bool broken = false;
    ZvpkQuietPipes quiet;  // SIGPIPE held off for the client's life
};

// Probes and starts the program, or chooses the fallback when it cannot run; nullptr when the
// program can run but could not be started, or without memory.
ZvpkClient *zvpkNew(int format, int outputFd);
// Program mode: sends the end command, closes the pipes and waits for the program. Fallback:
// writes the gathered page data. Releases the client; nullptr is ignored.
void zvpkDestroy(ZvpkClient *client);

// Attribute texts (job 3, document 4, page 6); 0 or negative.
int zvpkSetJobAttr(ZvpkClient *client, const char *text);
int zvpkSetDocAttr(ZvpkClient *client, const char *text);
int zvpkSetPageAttr(ZvpkClient *client, const char *text);

int zvpkStartOutput(ZvpkClient *client);
// Page data; gathered and sent (program) or written (fallback) in pieces of up to
// kZvpkGatherSize bytes; larger inputs leave at once, uncopied. 0 or -1 (also for an earlier
// piece that failed).
int zvpkSendData(ZvpkClient *client, std::span<const std::uint8_t> bytes);
// Sends what is gathered, then the flush, next-page or end-of-output command; the fallback writes
// what it gathered.
int zvpkFlushSendData(ZvpkClient *client);
int zvpkNextPage(ZvpkClient *client);
int zvpkEndOutput(ZvpkClient *client);

// Fills the caller-zeroed record with the page information.
int zvpkGetPageInfo(ZvpkClient *client, PageInfoRecord *record);
// Asks for calibration data with the host options as "key;value;" pairs.
int zvpkGetCalibData(ZvpkClient *client, const OptionlistEntry *options);
// Asks for the registration gaps; the reply's bytes are copied into record.
int zvpkGetDigregData(ZvpkClient *client, zvpipe::RegistrationGaps *record);
// Asks the program to set the device clock.
int zvpkSetTime(ZvpkClient *client);

// The fallback's attribute parser: "ps:" items as they are, "updf:" items with media names
// turned into page names and the page rotation into the orientation. 0, or -1 for no text.
int parse_fallback_option(OptionList **list, const char *text);

#endif
