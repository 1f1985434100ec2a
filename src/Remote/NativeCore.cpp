/*
 * Opens the streaming library and looks up its functions by name, turning loader failures into
 * NativeCoreError. Symbol asks Handle first, which opens the library under g_mutex and keeps it
 * open; a failed open leaves g_handle null, so the next lookup tries again.
 */
#include "NativeCore.h"

#include "Core/AppPaths.h"

#include <dlfcn.h>
#include <mutex>

namespace HDS::Client {

namespace {
std::mutex g_mutex;
void* g_handle = nullptr;
std::string g_path;
} // namespace

std::string NativeCore::LibraryFileName()
{
#if defined(__APPLE__)
    return "libcore.dylib";
#elif defined(_WIN32)
    return "core.dll";
#else
    return "libcore.so";
#endif
}

void* NativeCore::Open(const std::vector<std::string>& candidates, std::string* openedPath)
{
    std::string errors;
    for (const std::string& candidate : candidates) {
        ::dlerror();
        // RTLD_NOW makes unresolved references fail here, where the next candidate can still be
        // tried, and not at some later call.
        if (void* h = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (openedPath) *openedPath = candidate;
            return h;
        }
        // Reading dlerror also clears it, so the text is fetched once and kept; the candidate's
        // name stands in when there is none.
        const char* e = ::dlerror();
        errors += std::string(errors.empty() ? "" : "; ") + (e ? e : candidate + ": cannot be opened");
    }
    throw NativeCoreError("Cannot load the streaming library " + LibraryFileName() + ": " +
                          (errors.empty() ? std::string("no place to look") : errors));
}

void* NativeCore::Handle()
{
    std::lock_guard lock(g_mutex);
    if (g_handle) return g_handle;
    // The library ships beside the executable; the loader's own search path
    // is the fallback.
    g_handle = Open({AppPaths::BaseDir() + "/" + LibraryFileName(), LibraryFileName()}, &g_path);
    return g_handle;
}

void* NativeCore::Symbol(const char* name)
{
    void* h = Handle();
    ::dlerror();
    void* sym = name ? ::dlsym(h, name) : nullptr;
    if (!sym) throw NativeCoreError(std::string("The streaming library has no entry point ") + (name ? name : "(none)"));
    return sym;
}

std::string NativeCore::LoadedPath()
{
    std::lock_guard lock(g_mutex);
    return g_path;
}

} // namespace HDS::Client
