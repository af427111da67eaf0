#pragma once
// What the ODBC layer's sources share: driver text as QString and the check that turns a
// failed call into OdbcError with the driver's SQLSTATE and message.

#include "packages/ado/odbc.h"

#include <sql.h>

namespace vmo::ado {

inline QString odbcText(const SQLCHAR* s, qsizetype n = -1) { return QString::fromUtf8(reinterpret_cast<const char*>(s), n); }

[[noreturn]] void throwDiag(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback);

inline void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throwDiag(type, handle, QString::fromLatin1(what));
}

} // namespace vmo::ado
