#pragma once
// What every libcurl handle of the package shares: the library started once, and TLS with
// the peer verified, TLS 1.2 at least, the system's authorities plus an optional file of
// our own (VELMORA_CA_FILE: private authorities, the tests' throw-away one).

typedef void CURL;

namespace vmo::indy {

void ensureCurlInitialized();
void applyTlsOptions(CURL* handle);

} // namespace vmo::indy
