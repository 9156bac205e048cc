// Process-wide state every colour start shares: the colour-module folder that level questions and
// module set-ups receive, and the switch that turns near-white source pixels white once a printer
// name has asked for it.
#ifndef ZV_COLOUR_COMMON_COLOUR_STATE_H
#define ZV_COLOUR_COMMON_COLOUR_STATE_H

#include <cstddef>
#include <string>

namespace zv::colour {

// The folder buffer's size, terminator included.
inline constexpr std::size_t kDllDirSize = 1024;
inline constexpr const char *kInitialDllDir = "/usr/local/share/zvqxcm";

// Replaces the colour-module folder. A null folder, or one that does not fit the buffer with its
// terminator, is refused (false) and the previous folder stays: a cut folder would name another
// path.
bool SetDllDir(const char *folder);
// A copy of the current folder, so a start on another thread cannot change it under the caller.
std::string DllDir();

// Sets the correct-grey switch; nothing clears it.
void SetCorrectGrayFlag();
int CorrectGrayFlag();

}  // namespace zv::colour

#endif
