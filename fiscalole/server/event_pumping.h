#pragma once
// Waiting without freezing the program: a request runs on a worker thread while the main
// thread keeps processing events (the progress window paints, bus calls are queued), and
// the pauses between status polls do the same.

#include "fiscalole/core/http_transport.h"

#include <chrono>

namespace vmo::fiscal {

class EventPumpingTransport : public HttpTransport {
public:
    explicit EventPumpingTransport(HttpTransport& inner)
        : m_inner(inner)
    {
    }
    HttpResponse perform(const HttpRequest& request) override;

private:
    HttpTransport& m_inner;
};

void waitProcessingEvents(std::chrono::milliseconds pause);

} // namespace vmo::fiscal
