// State of the fake matching module (see cms_fake_log.h).
#include "tests/colour/fakes/cms_fake_log.h"

#include <cstring>

namespace {
// Keeps the scripted level, the load balance and the event text in plain globals without locking,
// so that notes from successive loads gather in one text until it is cleared.
int32_t gLevel = 0;
int32_t gLoaded = 0;
char gEvents[4096];
}  // namespace

extern "C" {
void CmsFake_SetLevel(int32_t level) {
    gLevel = level;
}
int32_t CmsFake_Level() {
    return gLevel;
}
void CmsFake_Note(const char *event) {
    const std::size_t used = std::strlen(gEvents);
    const std::size_t length = std::strlen(event);
    // An event that does not fit with its space and terminator is dropped whole: after 4090
    // characters "load" still fits, since 4090 + 4 + 2 = 4096.
    if (used + length + 2 > sizeof gEvents) return;
    std::memcpy(gEvents + used, event, length);
    gEvents[used + length] = ' ';
    gEvents[used + length + 1] = '\0';
}
const char *CmsFake_Events() {
    return gEvents;
}
void CmsFake_Clear() {
    gEvents[0] = '\0';
}
int32_t CmsFake_Loaded() {
    return gLoaded;
}
void CmsFake_Count(int32_t delta) {
    gLoaded += delta;
}
}
