// Owner of a loaded shared library, with entry points bound by name.
#ifndef ZV_BASE_LIBRARY_H
#define ZV_BASE_LIBRARY_H

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <utility>

namespace zv::base {

// Unloads its library when it goes. Binding records the first name the library lacks, so a
// caller can say which entry point was missing.
class Library {
public:
    enum class Binding { kNow, kLazy };

    Library() = default;
    Library(Library &&other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), missing_(std::move(other.missing_)) {}
    Library &operator=(Library &&other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, nullptr));
            missing_ = std::move(other.missing_);
        }
        return *this;
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { reset(); }

    // Loads path with local symbols; an empty owner when it cannot be loaded (see LastError).
    static Library Open(const char *path, Binding binding = Binding::kNow);
    // Like Open, but a bare name is searched on the calling library's RUNPATH in sanitizer
    // builds as well: their dlopen interceptor would otherwise stand in as the caller.
    static Library OpenAsCaller(const char *path, Binding binding = Binding::kNow);
    // The program itself and the libraries it loaded at start, as one owner.
    static Library OpenProgram(Binding binding = Binding::kNow);
    // The loader's text for the last failure of this thread, or "" when there is none.
    static std::string LastError();
    // Adopts a handle from dlopen, or unloads a released one (null is ignored).
    static Library Adopt(void *handle) {
        Library library;
        library.handle_ = handle;
        return library;
    }
    // False when the loader refuses to unload handle (see LastError); null is ignored.
    static bool Close(void *handle);
    // Whether path is loaded in this process right now; never loads it.
    static bool IsLoaded(const char *path);

    bool loaded() const { return handle_ != nullptr; }
    explicit operator bool() const { return loaded(); }
    void *handle() const { return handle_; }

    // Gives up ownership: the caller unloads it with Close.
    void *release() { return std::exchange(handle_, nullptr); }
    void reset(void *handle = nullptr);

    // The address of name, or null (recorded as missing) when the library lacks it.
    void *Symbol(const char *name);

    // Binds name into slot; false (and the name recorded) when the library lacks it.
    template <typename Fn>
    bool Bind(const char *name, Fn &slot) {
        slot = reinterpret_cast<Fn>(Symbol(name));
        return slot != nullptr;
    }

    // The first name a Symbol or Bind call did not find, or "" when all were there.
    std::string_view MissingSymbol() const { return missing_; }

private:
    void *handle_ = nullptr;
    std::string missing_;
};

// Binds name from a raw library handle into slot; false when the library lacks it.
template <typename Fn>
bool BindSymbol(void *library, const char *name, Fn &slot) {
    slot = library == nullptr ? nullptr : reinterpret_cast<Fn>(dlsym(library, name));
    return slot != nullptr;
}

}  // namespace zv::base

#endif
