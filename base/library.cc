#include "base/library.h"

#include <dlfcn.h>

namespace zv::base {

namespace {

int Flags(Library::Binding binding) {
    return (binding == Library::Binding::kNow ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL;
}

}  // namespace

Library Library::Open(const char *path, Binding binding) {
    if (path == nullptr) return {};
    return Adopt(::dlopen(path, Flags(binding)));
}

Library Library::OpenAsCaller(const char *path, Binding binding) {
    if (path == nullptr) return {};
    // Loading into the base namespace is dlopen itself, minus the interceptor.
    return Adopt(::dlmopen(LM_ID_BASE, path, Flags(binding)));
}

Library Library::OpenProgram(Binding binding) {
    return Adopt(::dlopen(nullptr, Flags(binding)));
}

std::string Library::LastError() {
    const char *text = ::dlerror();
    return text == nullptr ? std::string() : std::string(text);
}

bool Library::Close(void *handle) {
    return handle == nullptr || ::dlclose(handle) == 0;
}

bool Library::IsLoaded(const char *path) {
    if (path == nullptr) return false;
    // The probe takes a reference only when the library is already there; give it back at once.
    void *handle = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

void Library::reset(void *handle) {
    if (handle_ != nullptr && handle_ != handle) ::dlclose(handle_);
    handle_ = handle;
    missing_.clear();
}

void *Library::Symbol(const char *name) {
    void *address = handle_ == nullptr || name == nullptr ? nullptr : ::dlsym(handle_, name);
    if (address == nullptr && missing_.empty() && name != nullptr) missing_ = name;
    return address;
}

}  // namespace zv::base
