#include "Core/SharedLibrary.h"

#include <filesystem>

#include <dlfcn.h>

namespace HDS::Client {

std::string SharedLibrary::ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

void* SharedLibrary::Handle() const
{
    std::call_once(m_once, [this] {
        std::string path = m_fileName;
        if (m_where == Where::BesideProgram) path = ProgramFolder() + "/" + m_fileName;
        ::dlerror();
        // Local: nothing else in the process binds to its names by chance.
        // It stays loaded for the rest of the process, as the handles and
        // callbacks into it may live until exit.
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_loaded = true;
        } else {
            const char* why = ::dlerror();
            m_error = std::string("Cannot load ") + m_fileName + ": " + (why ? why : "unknown reason");
        }
    });
    if (!m_handle) throw SharedLibraryError(m_error);
    return m_handle;
}

void* SharedLibrary::Symbol(const char* name) const
{
    void* h = Handle();
    void* address = ::dlsym(h, name);
    if (!address) throw SharedLibraryError(std::string(m_fileName) + " has no " + name);
    return address;
}

bool SharedLibrary::IsLoaded() const { return m_loaded; }

} // namespace HDS::Client
