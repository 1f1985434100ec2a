/*
 * Looks up libcurl's functions by name at run time and hands them out as one table. The first Get
 * loads and initialises the library inside a function-local static, so later calls share that
 * outcome. A recorded failure is thrown as HttpError by each Get, with no second attempt.
 */
#include "Net/Http/CurlLibrary.h"

#include "Net/Http/HttpError.h"
#include "Core/SharedLibrary.h"

#include <atomic>
#include <string>

#include <dlfcn.h>

namespace HDS::Client::Http {

namespace {

// Kept apart from the table so that IsLoaded can answer without starting a load.
std::atomic<bool> g_loaded{false};

struct Loaded {
    CurlLibrary api{};
    std::string error;
};

const SharedLibrary g_library(CurlLibrary::FileName);

// Only the first missing name is recorded: if curl_easy_pause and curl_share_init are both absent,
// the error names curl_easy_pause.
template <class Fn> bool Bind(void* handle, const char* name, Fn& out, std::string& error)
{
    out = reinterpret_cast<Fn>(::dlsym(handle, name));
    if (!out && error.empty()) error = std::string("libcurl has no ") + name;
    return out != nullptr;
}

Loaded Load()
{
    Loaded l;
    void* h = nullptr;
    try {
        h = g_library.Handle();
    } catch (const SharedLibraryError& e) {
        // Kept as text because an exception leaving the static's initialiser would make the next
        // Get load again.
        l.error = e.what();
        return l;
    }
    CurlLibrary& a = l.api;
    std::string& e = l.error;
    Bind(h, "curl_global_init", a.global_init, e);
    Bind(h, "curl_easy_init", a.easy_init, e);
    Bind(h, "curl_easy_cleanup", a.easy_cleanup, e);
    Bind(h, "curl_easy_reset", a.easy_reset, e);
    Bind(h, "curl_easy_setopt", a.easy_setopt, e);
    Bind(h, "curl_easy_getinfo", a.easy_getinfo, e);
    Bind(h, "curl_easy_pause", a.easy_pause, e);
    Bind(h, "curl_easy_strerror", a.easy_strerror, e);
    Bind(h, "curl_multi_init", a.multi_init, e);
    Bind(h, "curl_multi_cleanup", a.multi_cleanup, e);
    Bind(h, "curl_multi_setopt", a.multi_setopt, e);
    Bind(h, "curl_multi_add_handle", a.multi_add_handle, e);
    Bind(h, "curl_multi_remove_handle", a.multi_remove_handle, e);
    Bind(h, "curl_multi_socket_action", a.multi_socket_action, e);
    Bind(h, "curl_multi_info_read", a.multi_info_read, e);
    Bind(h, "curl_share_init", a.share_init, e);
    Bind(h, "curl_share_cleanup", a.share_cleanup, e);
    Bind(h, "curl_share_setopt", a.share_setopt, e);
    Bind(h, "curl_slist_append", a.slist_append, e);
    Bind(h, "curl_slist_free_all", a.slist_free_all, e);
    // Must come before global_init, whose own pointer may be null here.
    if (!e.empty()) return l;
    // Once per process, before any other call and before other threads use
    // libcurl (this runs under the static's initialisation lock).
    if (const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        e = "libcurl failed to initialise (code " + std::to_string(static_cast<int>(rc)) + ")";
    return l;
}

} // namespace

const CurlLibrary& CurlLibrary::Get()
{
    static const Loaded loaded = [] {
        Loaded l = Load();
        // Set only once every function is bound and global_init has succeeded.
        if (l.error.empty()) g_loaded = true;
        return l;
    }();
    if (!loaded.error.empty()) throw HttpError(HttpError::Kind::Transport, loaded.error);
    return loaded.api;
}

bool CurlLibrary::IsLoaded() { return g_loaded; }

} // namespace HDS::Client::Http
