#pragma once
// The Firebird object interface as this layer uses it; included only by the client's own
// sources so the large generated header stays out of everything else.

#include "platform/base/codepage.h"
#include "platform/db/client/db_error.h"

#include <firebird/Interface.h>

#include <utility>

namespace vmo::db::fb {

using Firebird::ThrowStatusWrapper;

Firebird::IMaster* master();
Firebird::IUtil* util();
// The dispatcher: routes a database name to the remote or the embedded provider.
Firebird::IProvider* provider();

// The error of a failed call: Firebird's text (decoded as UTF-8, or in the legacy code page
// when it is not valid UTF-8), its SQL code, first GDS code and SQLSTATE.
DbError toError(Firebird::IStatus* status, CodePage legacy = CodePage::Windows1251);

// A status wrapper of its own for a sequence of calls; FbException becomes DbError.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ThrowStatusWrapper* operator&() { return &m_wrapper; }
    ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    ThrowStatusWrapper m_wrapper;
};

// Runs fn(status) and turns a Firebird exception into DbError.
template <class F>
auto call(F&& fn, CodePage legacy = CodePage::Windows1251)
{
    Status st;
    try {
        return std::forward<F>(fn)(st.get());
    } catch (const Firebird::FbException& e) {
        throw toError(e.getStatus(), legacy);
    }
}

} // namespace vmo::db::fb
