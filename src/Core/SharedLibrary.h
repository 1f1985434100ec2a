#pragma once
// A shared library that the program opens at its first use instead of linking
// it: loading a library (and the libraries it needs in turn) costs start-up
// time and memory that the first screen has no use for when the feature
// behind it comes later or never (HTTP, the QR code of a top-up, the update
// package, the credential store).
//
// The program's calls reach such a library either through a table of its
// functions looked up with Symbol, or, for a C library whose functions the
// code calls by name, through forwarding definitions of those functions
// (HDS_SHARED_LIBRARY_FORWARD): the program is not linked with the library,
// so its calls land on the forwarding definitions, and the first call of each
// looks up the library's own function.

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace HDS::Client {

class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    enum class Where {
        System,        // the system's library search
        BesideProgram, // the program's own folder (a library of this program)
    };

    // Names only; nothing is opened before the first Handle or Symbol.
    explicit SharedLibrary(const char* fileName, Where where = Where::System) : m_fileName(fileName), m_where(where) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library once (thread-safe; a failed opening is not tried
    // again) and returns its handle. Throws SharedLibraryError: "Cannot load
    // {file}: {reason}".
    void* Handle() const;
    // The address of an exported name. Throws SharedLibraryError when the
    // library cannot be opened or does not export the name.
    void* Symbol(const char* name) const;
    // Whether the library has been opened by this process.
    bool IsLoaded() const;
    const char* FileName() const { return m_fileName; }

    // The folder of the running program.
    static std::string ProgramFolder();

private:
    const char* m_fileName;
    Where m_where;
    mutable std::once_flag m_once;
    mutable void* m_handle = nullptr;
    mutable std::string m_error;
    mutable std::atomic<bool> m_loaded{false};
};

} // namespace HDS::Client

// Defines the C function `name`, declared by the library's own header, as a
// call of the same function of `library` (a SharedLibrary). `params` is the
// parenthesised parameter list with names, `args` the parenthesised names.
#define HDS_SHARED_LIBRARY_FORWARD(library, ret, name, params, args)                                       \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static const auto real = reinterpret_cast<decltype(&::name)>((library).Symbol(#name));               \
        return real args;                                                                                    \
    }
