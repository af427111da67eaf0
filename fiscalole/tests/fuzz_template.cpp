// Receipt templates are files an installation may edit: the parser must survive anything.
#include "fiscalole/core/request_log.h"
#include "fiscalole/print/receipt_template.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto t = vmo::fiscal::ReceiptTemplate::parse(text);
        (void)t.find(QStringLiteral("MemoBill"));
    } catch (const vmo::fiscal::TemplateError&) {
    }
    // Log masking sees whatever the service answers.
    (void)vmo::fiscal::RequestLog::maskSecrets(text);
    return 0;
}
