#pragma once
// The debug protocol between a process's debug agent and a debugger (the development
// environment, velmora-dbg): newline-delimited JSON objects, UTF-8, one message per line,
// the field "t" naming the type. Lines are 1-based, as editors show them.
//
// The decoder is the only door for bytes from the peer: it accepts the message types of
// one direction only, checks every required field and its type, ignores unknown optional
// fields, and never throws. A frame it refuses ends the connection (the caller's job).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vmo::dbg {

constexpr int ProtocolVersion = 1;
// A frame (one line) longer than this closes the connection.
constexpr qsizetype MaxFrameBytes = qsizetype(1) << 20;

// Why a process stopped.
enum class Reason { Breakpoint, Step, Request, Exception, Statement };
// How a stopped process goes on (the numbers are the resume actions the IDE stores).
enum class Action { Abort = 0, Continue = 1, StepInto = 2, StepOver = 3, StepOut = 4 };
// What happens to the failing statement of a run-time error.
enum class ErrorAction { ReturnError = 1, Skip = 2 };
enum class BpState { Deleted = 0, Disabled = 1, Enabled = 2 };
// The type of an evaluated value.
enum class ValueType { Integer, Float, String, Boolean, Date, Object, Array, Null, Empty };

QString toText(Reason r);
QString toText(Action a);
QString toText(ErrorAction a);
QString toText(BpState s);
QString toText(ValueType t);
std::optional<Reason> reasonFrom(const QString& text);
std::optional<Action> actionFrom(const QString& text);
std::optional<ErrorAction> errorActionFrom(const QString& text);
std::optional<BpState> bpStateFrom(const QString& text);
std::optional<ValueType> valueTypeFrom(const QString& text);

// ---- from the agent ----

// First message of the agent on every connection.
struct Hello {
    int proto = ProtocolVersion;
    qint64 pid = 0;
    QString title; // the application's title; empty before an application is open
    QString exe;
    qint64 thread = 0; // the script thread
};
// Sent instead of Hello when another debugger holds the process; the connection closes.
struct Busy {
    qint64 pid = 0;
    QString title;
};
// A script document: the application file's own script ("file"), or an item's ("item").
struct DocAdded {
    int doc = 0;
    int parent = 0; // 0: the application; else the document it nests under
    QString kind;   // "file" or "item"
    QString name;
    QString url;    // the application file's path, or the item's path inside it
    int lines = 0;
    QString hash;   // SHA-1 of the text as run, lower-case hex
    QString language;
    QString file;   // the application file the document belongs to (also for flat trees)
    // The agent waits (briefly) for DocReady before the script runs, so that the
    // debugger's breakpoints are in place for its main block.
    bool sync = false;
};
struct DocRemoved {
    int doc = 0;
};
struct ErrorInfo {
    QString source;      // the error's class
    QString description; // its message
    int line = 0;
    int column = 0;
};
struct FrameInfo {
    int doc = 0; // 0 when the code belongs to no announced document
    int line = 0;
    int column = 0;
    QString description;
};
struct Break {
    int seq = 0;
    Reason reason = Reason::Breakpoint;
    QString language;
    std::optional<ErrorInfo> error;
    QList<FrameInfo> frames; // innermost first
};
struct EvalResult {
    int id = 0;
    bool ok = false;
    ValueType type = ValueType::Empty;
    QString value;
    QString error;
};
struct BpResult {
    int doc = 0;
    int line = 0;
    bool ok = false;
    QString error;
};
struct Output {
    QString text;
};
struct Goodbye { };
struct Pong { };

// ---- from the debugger ----

struct Attach {
    int proto = ProtocolVersion;
};
struct SetBp {
    int doc = 0;
    int line = 0;
    BpState state = BpState::Enabled;
};
struct Resume {
    int seq = 0;
    Action action = Action::Continue;
    ErrorAction errorAction = ErrorAction::ReturnError;
};
struct BreakRequest { };
struct Eval {
    int id = 0;
    int frame = 0; // 0 = innermost
    QString expr;
    bool sideEffects = true; // false for hover evaluation (accepted, not enforced)
};
struct EvalAbort {
    int id = 0;
};
struct Activate { };
struct Detach { };
struct Ping { };
struct DocReady {
    int doc = 0;
};

using Message = std::variant<Hello, Busy, DocAdded, DocRemoved, Break, EvalResult, BpResult, Output, Goodbye, Pong, Attach,
    SetBp, Resume, BreakRequest, Eval, EvalAbort, Activate, Detach, Ping, DocReady>;

// Who reads the frame: the agent reads what debuggers send and the reverse.
enum class Reader { Agent, Debugger };

// One line of JSON with its line end.
QByteArray encode(const Message& m);
// A frame without its line end; nullopt (with the reason) when it is malformed, of an
// unknown type or of a type this reader does not take.
std::optional<Message> decode(const QByteArray& frame, Reader reader, QString* error = nullptr);
// The type name of a message ("hello", "set_bp", ...).
QString typeName(const Message& m);

// Splits a byte stream into frames. A frame that grows beyond the limit before its line
// end breaks the reader for good.
class FrameReader {
public:
    explicit FrameReader(qsizetype maxFrame = MaxFrameBytes) : m_max(maxFrame) { }
    // False once a frame is too long.
    bool append(const char* data, qsizetype size);
    // The next complete frame without its line end (a CR before it is dropped too); blank
    // lines are skipped. False when no complete frame is buffered.
    bool next(QByteArray& frame);
    bool failed() const { return m_failed; }
    void clear();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0; // first unread byte
    qsizetype m_scan = 0;  // bytes before this hold no line end
    qsizetype m_tail = 0;  // start of the frame after the last line end
    qsizetype m_max;
    bool m_failed = false;
};

} // namespace vmo::dbg
