// The keys a job's own options may not set and the keys whose values are secrets: one rule,
// shared by the host filter, the front end and the packet module, so that no reader of the
// option list sees a key that another reader let through under a different spelling.
#ifndef ZV_FRONTEND_JOB_KEYS_H
#define ZV_FRONTEND_JOB_KEYS_H

#include <span>
#include <string>
#include <string_view>

#include "frontend/pdl_interface.h"

namespace zv::jobkeys {

// Who alone may give a key its value.
enum class KeyOwner {
    Job,   // any source, the job's options included
    User,  // "ZVJobUser": the authenticated user of the job
    Ppd,   // code or file paths, debug modes and debug folders: the queue's PPD
};

// The key as the most lenient reader of the option list matches it: every leading section
// prefix ("ps:", "updf:") removed, cut at its first "..", white space trimmed, in lower case.
std::string comparableKey(std::string_view key);

// Who may set the key, however it is spelled.
KeyOwner keyOwner(std::string_view key);
inline bool isGuardedKey(std::string_view key) {
    return keyOwner(key) != KeyOwner::Job;
}

// True when the key is spelled as its owner writes it: no section prefix, no ".." suffix.
bool isPlainSpelling(std::string_view key);

// True for keys whose values are secrets (passwords, PINs, account IDs, secure-print texts),
// however they are spelled; debug files write them empty.
bool isSecretKey(std::string_view key);

// The secret keys as comparableKey gives them (lower case), for readers that search a text.
std::span<const std::string_view> secretKeys();

// Writes the "DEBUG:" line that says a job option was dropped, naming the key (made printable)
// and never its value.
void logDroppedKey(std::string_view key);

// Unlinks from an option chain every node of a guarded key except the first node spelled
// plainly: the host gives that one first, and a later or prefixed spelling can only have come
// from the job. Each dropped node is logged. The new head is returned (nodes are not freed;
// the chain's owner keeps them).
OptionlistEntry *dropGuardedDuplicates(OptionlistEntry *head);

}  // namespace zv::jobkeys

#endif
