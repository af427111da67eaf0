#pragma once
// Named statement parameters (":NAME") turned into the positional markers the server takes.
// Literals, quoted identifiers and comments are left alone; so are the bodies of EXECUTE
// BLOCK (whose ":x" are local variables; only its header takes parameters) and of DDL that
// holds procedural code. Values are always bound to the markers, never written into the text.

#include <QString>
#include <QStringList>

namespace vmo::db::client {

struct ParsedSql {
    QString sql;          // the text with "?" for each parameter
    QStringList names;    // one entry per marker, in order; upper case unless quoted;
                          // "?" markers of the original text get empty names
    // Distinct names in order of first use.
    QStringList distinctNames() const;
};

ParsedSql parseParams(const QString& sql);

// True when the text names the parameter (exactly that name, not a longer one, outside
// literals and comments). Names compare as the parser stores them.
bool hasParam(const QString& sql, const QString& name);

// An identifier as SQL text: plain when it is an upper-case regular identifier that is not
// a reserved word, else in double quotes with inner quotes doubled.
QString quoteIdentifier(const QString& name);
// The stored name of an identifier as a user or a form wrote it: a name in double quotes
// stands as written, any other folds to upper case as the server folds it.
QString identifierName(const QString& written);

} // namespace vmo::db::client
