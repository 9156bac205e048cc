// The script and the event log of the fake matching module, in a library of their own so that
// they outlive the module: the engine loads and unloads the module while the test reads them.
#ifndef ZV_TESTS_COLOUR_FAKES_CMS_FAKE_LOG_H
#define ZV_TESTS_COLOUR_FAKES_CMS_FAKE_LOG_H

#include <cstdint>

extern "C" {
// The matching level the module answers.
void CmsFake_SetLevel(int32_t level);
int32_t CmsFake_Level();
// Events in order ("load", "Setup", "Release", "FreeCMDF", "unload", ...), as one text with a
// space after each; Clear empties it.
void CmsFake_Note(const char *event);
const char *CmsFake_Events();
void CmsFake_Clear();
// Loads minus unloads of the module.
int32_t CmsFake_Loaded();
void CmsFake_Count(int32_t delta);
}

#endif
