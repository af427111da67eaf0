/*
 * Starts libcurl once per process and puts one TLS policy on a handle. curl_easy_reset wipes that
 * policy, so applyTlsOptions has to run again after each reset of a handle.
 */
#include "packages/indy/curl_setup.h"

#include <QByteArray>

#include <curl/curl.h>

#include <mutex>

namespace vmo::indy {

void ensureCurlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applyTlsOptions(CURL* h)
{
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    const QByteArray caFile = qgetenv("VELMORA_CA_FILE");
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData()); // copied by libcurl
}

} // namespace vmo::indy
