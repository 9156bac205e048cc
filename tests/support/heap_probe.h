// Asks the address sanitizer's allocator about the heap, so a test can see that a release call
// freed exactly the blocks it owns. Other builds have no such probe (the thread sanitizer's
// allocator still owns a block after it was freed), and tests that need it skip themselves; the
// sanitized build of `make test` has it.
#ifndef ZV_TESTS_SUPPORT_HEAP_PROBE_H
#define ZV_TESTS_SUPPORT_HEAP_PROBE_H

#include <cstddef>

// gcc names the address sanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_HEAP_PROBE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_HEAP_PROBE 1
#endif
#endif

#ifdef ZV_HEAP_PROBE
// Both runtimes define these; gcc ships no header that declares them.
extern "C" {
int __sanitizer_get_ownership(const volatile void *p);
std::size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace zv::test {

#ifdef ZV_HEAP_PROBE
inline constexpr bool kHeapProbe = true;

// Whether `block` came from malloc and has not been freed since.
inline bool HeapHolds(const void *block) {
    return __sanitizer_get_ownership(block) != 0;
}

// The bytes allocated and not yet freed in the whole process.
inline std::size_t HeapBytesInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
inline constexpr bool kHeapProbe = false;
inline bool HeapHolds(const void *) {
    return false;
}
inline std::size_t HeapBytesInUse() {
    return 0;
}
#endif

}  // namespace zv::test

#endif
