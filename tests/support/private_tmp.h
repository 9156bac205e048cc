// A /tmp of the calling process's own, for tests that look for files the driver writes under a
// fixed name in /tmp while other tests run at the same time. The process (and every child it
// starts later) moves into a mount namespace of its own with an empty tmpfs on /tmp; the source
// and build trees stay visible when they lie under /tmp. Needs root.
#ifndef ZV_TESTS_SUPPORT_PRIVATE_TMP_H
#define ZV_TESTS_SUPPORT_PRIVATE_TMP_H

#include <string>

namespace zv::test {

// True when the process now has its own /tmp; otherwise the reason in *why.
bool EnterPrivateTmp(std::string *why);

}  // namespace zv::test

#endif
