#pragma once
// An in-memory cookie store that one or more clients on the same thread share.
// Nothing is written to disk; the cookies are gone when the last client using
// the jar and the jar itself are gone.

#include <memory>

typedef void CURLSH;

namespace HDS::Client::Http {

class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    CURLSH* Handle() const { return m_share; }

private:
    CURLSH* m_share;
};

} // namespace HDS::Client::Http
