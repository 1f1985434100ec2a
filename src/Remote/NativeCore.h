#pragma once
// Loads the native streaming library "core" by name at the first call of any
// entry point, and binds each entry point by name at its own first call.

#include "hds_core.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace HDS::Client {

class NativeCoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeCore {
public:
    // The library's file name on this platform.
    static std::string LibraryFileName();
    // Opens the first of the candidate files that loads; throws NativeCoreError
    // naming every failure when none does.
    static void* Open(const std::vector<std::string>& candidates, std::string* openedPath = nullptr);
    // Loads the library (once); throws NativeCoreError when it cannot be found.
    static void* Handle();
    // Finds one entry point; throws NativeCoreError when it is missing.
    static void* Symbol(const char* name);
    // The file the library was loaded from, empty before the first call.
    static std::string LoadedPath();

    template <class Fn> static Fn Bind(const char* name) { return reinterpret_cast<Fn>(Symbol(name)); }
};

} // namespace HDS::Client

// Calls an entry point of the library, binding it at its first call.
#define HDS_NATIVE(name)                                                                                  \
    ([]() -> decltype(&::name) {                                                                          \
        static const auto fn = ::HDS::Client::NativeCore::Bind<decltype(&::name)>(#name);                 \
        return fn;                                                                                        \
    }())
