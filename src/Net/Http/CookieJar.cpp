/*
 * Makes one libcurl share handle for cookies on first use and frees it with the jar.
 */
#include "Net/Http/CookieJar.h"

#include "Net/Http/CurlLibrary.h"

namespace HDS::Client::Http {

CookieJar::CookieJar() = default;

CookieJar::~CookieJar()
{
    // Without this test, destroying an unused jar would load libcurl.
    if (m_share) Curl().share_cleanup(m_share);
}

CURLSH* CookieJar::Handle() const
{
    std::call_once(m_made, [this] {
        const CurlLibrary& curl = Curl();
        m_share = curl.share_init();
        curl.share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    });
    return m_share;
}

} // namespace HDS::Client::Http
