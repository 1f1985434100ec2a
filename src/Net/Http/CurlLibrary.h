#pragma once
// libcurl, opened at its first use instead of when the program starts: it
// brings some twenty libraries of its own (HTTP/2, SSH, LDAP, Kerberos, IDN,
// compression) that the first frame has no use for. Every call of the HTTP
// layer into libcurl goes through this table.

#include <curl/curl.h>

namespace HDS::Client::Http {

struct CurlLibrary {
    // The file opened: the run-time name of libcurl with its ABI version.
    static constexpr const char* FileName = "libcurl.so.4";

    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;

    // Opens and initialises libcurl once (thread-safe); throws HttpError
    // (Transport) naming the reason when it cannot be loaded.
    static const CurlLibrary& Get();
    // Whether libcurl has been opened by this process's HTTP layer.
    static bool IsLoaded();
};

inline const CurlLibrary& Curl() { return CurlLibrary::Get(); }

} // namespace HDS::Client::Http
