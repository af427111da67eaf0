#include "platform/db/client/fb_api.h"

#include "platform/base/system_library.h"

#include <ibase.h>

#include <QStringDecoder>

namespace vmo::db::fb {

namespace {

// The client library is opened at the first database call: most programs that link this
// layer (every loader) start without touching a database.
struct Client {
    decltype(&Firebird::fb_get_master_interface) masterInterface = nullptr;
    decltype(&isc_sqlcode) sqlCode = nullptr;
    decltype(&fb_sqlstate) sqlState = nullptr;
};

const Client& client()
{
    // A failed opening throws and is tried again at the next call.
    static const Client c = [] {
        SystemLibrary library("libfbclient.so.2", "libfbclient2");
        Client r;
        library.resolve("fb_get_master_interface", r.masterInterface);
        library.resolve("isc_sqlcode", r.sqlCode);
        library.resolve("fb_sqlstate", r.sqlState);
        if (!library.ok())
            throw DbError(QStringLiteral("The Firebird client is missing: %1").arg(library.error()));
        return r;
    }();
    return c;
}

} // namespace

Firebird::IMaster* master()
{
    static Firebird::IMaster* m = client().masterInterface();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider* provider()
{
    // One per process, released by the client library's own shutdown.
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) { }

Status::~Status()
{
    m_status->dispose();
}

namespace {

QString decodeServerText(const QByteArray& bytes, CodePage legacy)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return decode(bytes, legacy);
}

} // namespace

DbError toError(Firebird::IStatus* status, CodePage legacy)
{
    char buffer[4096];
    const unsigned n = util()->formatStatus(buffer, sizeof buffer - 1, status);
    buffer[n < sizeof buffer ? n : sizeof buffer - 1] = 0;
    QString message = decodeServerText(QByteArray(buffer), legacy).trimmed();
    const intptr_t* vector = status->getErrors();
    const int sqlCode = int(client().sqlCode(vector));
    char state[FB_SQLSTATE_SIZE] = {};
    client().sqlState(state, vector);
    const intptr_t gds = (vector && vector[0] == isc_arg_gds) ? vector[1] : 0;
    if (message.isEmpty())
        message = QStringLiteral("Firebird error %1").arg(qint64(gds));
    return DbError(message, sqlCode, gds == 0 ? -1 : gds, QString::fromLatin1(state));
}

} // namespace vmo::db::fb
