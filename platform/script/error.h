#pragma once
// Errors crossing the runtime: script exceptions (catchable by script try/except), and
// the two signals that no script handler may catch: stop and abort.

#include "platform/base/variant.h"

#include <QString>

#include <exception>

namespace vmo::script {

struct SourcePos {
    int line = 0;   // 1-based; 0 when unknown
    int column = 0; // 1-based
};

class ScriptError : public std::exception {
public:
    ScriptError(QString message, QString className = QStringLiteral("Exception"));
    const char* what() const noexcept override { return m_what.constData(); }

    const QString& message() const { return m_message; }
    void setMessage(QString message);
    const QString& className() const { return m_className; }
    // The error number of languages with an error object (VBScript's Err.Number); 0 when
    // the runtime gave none, then the language derives one from the class.
    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    // Who raised it, as the error object shows (Err.Source); empty when the runtime did.
    const QString& source() const { return m_source; }
    void setSource(QString source) { m_source = std::move(source); }
    const QString& document() const { return m_document; }
    int line() const { return m_pos.line; }
    int column() const { return m_pos.column; }
    bool hasPosition() const { return m_pos.line > 0; }
    void setPosition(const QString& document, SourcePos pos);
    // The script exception object (E in "on E: Exception do"); created on demand.
    Variant exceptionObject() const;
    void setExceptionObject(Variant obj) { m_object = std::move(obj); }
    // "Unit1 (12:5): Division by zero"
    QString fullText() const;

    // Bookkeeping of the debugger: the error was already offered as a break.
    bool offered = false;
    // A syntax error (as opposed to a run-time error).
    bool syntax = false;

private:
    QString m_message;
    QString m_className;
    QString m_document;
    QString m_source;
    int m_number = 0;
    SourcePos m_pos;
    mutable Variant m_object;
    QByteArray m_what;
};

// The numbers of the run-time errors the runtime itself raises, as the error objects of
// the languages report them.
namespace errnum {
constexpr int InvalidCall = 5;          // invalid procedure call or argument
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int OutOfStackSpace = 28;
constexpr int ObjectRequired = 424;
constexpr int NoSuchMember = 438;       // the object has no member of that name
constexpr int NotACollection = 451;
constexpr int WrongArgumentCount = 450;
constexpr int UndefinedName = 500;
}

// Ends the running scripts of a stopped scripter; script try/except and finally blocks do
// not see it (finally blocks still run).
struct StopSignal { };
// Ends the current top-level invocation (debugger abort, aborted evaluation).
struct AbortSignal { };

} // namespace vmo::script
