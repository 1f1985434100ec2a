#pragma once
// An in-memory cookie store that one or more clients on the same thread share.
// Nothing is written to disk; the cookies are gone when the last client using
// the jar and the jar itself are gone.

#include <memory>
#include <mutex>

typedef void CURLSH;

namespace HDS::Client::Http {

class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Made at the first request that uses the jar (loading libcurl then);
    // throws HttpError when libcurl cannot be loaded.
    CURLSH* Handle() const;

private:
    mutable std::once_flag m_made;
    mutable CURLSH* m_share = nullptr;
};

} // namespace HDS::Client::Http
