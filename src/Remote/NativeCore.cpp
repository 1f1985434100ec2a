#include "NativeCore.h"

#include "Program.h"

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

void* NativeCore::Handle()
{
    std::lock_guard lock(g_mutex);
    if (g_handle) return g_handle;
    // The library ships beside the executable; the loader's own search path
    // is the fallback.
    const std::string local = Program::BaseDir() + "/" + LibraryFileName();
    std::string errors;
    for (const std::string& candidate : {local, LibraryFileName()}) {
        if (void* h = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            g_handle = h;
            g_path = candidate;
            return g_handle;
        }
        if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
    }
    throw NativeCoreError("Cannot load the streaming library " + LibraryFileName() + ": " + errors);
}

void* NativeCore::Symbol(const char* name)
{
    void* h = Handle();
    ::dlerror();
    void* sym = ::dlsym(h, name);
    if (!sym) throw NativeCoreError(std::string("The streaming library has no entry point ") + name);
    return sym;
}

std::string NativeCore::LoadedPath()
{
    std::lock_guard lock(g_mutex);
    return g_path;
}

} // namespace HDS::Client
