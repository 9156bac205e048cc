// Binding of a loaded library's entry points by name.
#ifndef ZV_COMM_COMMON_DL_BIND_H
#define ZV_COMM_COMMON_DL_BIND_H

#include <dlfcn.h>

namespace zv::comm {

// Looks name up in library and stores it in slot; false when the library lacks it.
template <typename Fn>
bool BindSymbol(void *library, const char *name, Fn &slot) {
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    return slot != nullptr;
}

}  // namespace zv::comm

#endif
