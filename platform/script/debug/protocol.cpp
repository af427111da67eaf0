/*
 * Translates between the message structs and their wire form, one JSON object per line with the
 * type word in "t". Outgoing, encode lets Encoder fill an object and adds the line end. Incoming,
 * FrameReader cuts the byte stream into lines and decode turns one line into a message, choosing
 * the set of known types by who is reading. Fields checks the values on the way and remembers the
 * first failure, which decode looks at only after the whole message is built. A new message type
 * therefore needs an Encoder overload and a branch in one of the two decodeFrom functions.
 */
#include "platform/script/debug/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vmo::dbg {

namespace {

// Uses the enumerator's number as the index into names, so a table must list its words in the
// order of the enum. A value beyond the table gives a null string instead of reading past its end.
template <class E, size_t N>
QString nameOf(const char* const (&names)[N], E value)
{
    const auto i = size_t(value);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

// The reverse of nameOf: the position of the matching word becomes the enumerator. The comparison
// is exact, so "Step" is not "step", and an unknown word gives nullopt.
template <class E, size_t N>
std::optional<E> valueOf(const char* const (&names)[N], const QString& text)
{
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// These words are what travels on the wire, and their positions are the enum values. Inserting or
// reordering a word without the same change in the enum would shift every value after it.
const char* const ReasonNames[] = { "breakpoint", "step", "request", "exception", "statement" };
const char* const ActionNames[] = { "abort", "continue", "step_into", "step_over", "step_out" };
const char* const BpStateNames[] = { "deleted", "disabled", "enabled" };
const char* const ValueTypeNames[] = { "integer", "float", "string", "boolean", "date", "object", "array", "null", "empty" };

// Reads the fields of one message; the first failure is kept.
class Fields {
public:
    explicit Fields(const QJsonObject& o) : m_o(o) { }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The fallback serves only a missing key; a key that is present with null or a string is an
    // error. Numbers arrive as doubles, so whole values are accepted and fractions are not: 3.0
    // gives 3 and 3.5 fails. The range is checked before the cast, because converting a double
    // that does not fit is undefined. On failure it returns 0, and the caller goes on reading
    // fields.
    qint64 integer(const char* key, qint64 min, qint64 max, std::optional<qint64> fallback = std::nullopt)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() && fallback)
            return *fallback;
        if (!v.isDouble())
            return fail(key, "a number"), 0;
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
            return fail(key, "an integer in range"), 0;
        return qint64(d);
    }
    // The upper bound is the largest int, which makes the narrowing exact: 2147483647 passes and
    // 2147483648 is refused by integer().
    int integer32(const char* key, int min = 0, std::optional<int> fallback = std::nullopt)
    {
        return int(integer(key, min, std::numeric_limits<int>::max(),
            fallback ? std::optional<qint64>(*fallback) : std::nullopt));
    }
    QString text(const char* key, bool required = true)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() && !required)
            return QString();
        if (!v.isString())
            return fail(key, "a string"), QString();
        return v.toString();
    }
    bool boolean(const char* key, std::optional<bool> fallback = std::nullopt)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() && fallback)
            return *fallback;
        if (!v.isBool())
            return fail(key, "true or false"), false;
        return v.toBool();
    }
    // A missing optional key gives the fallback. A value that is not a string and a word that
    // parse does not know both fail with the same text, and the fallback returned then is only a
    // placeholder.
    template <class E>
    E choice(const char* key, std::optional<E> (*parse)(const QString&), E fallback, bool required = true)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() && !required)
            return fallback;
        const std::optional<E> e = v.isString() ? parse(v.toString()) : std::nullopt;
        if (!e)
            return fail(key, "a known word"), fallback;
        return *e;
    }
    // Later failures are dropped, so the error names the first bad field in reading order. The
    // text must not be empty, since ok() judges by that.
    void fail(const char* key, const char* what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("field \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(what));
    }

private:
    // Held by reference: the object must outlive the Fields. This is why decodeFromAgent stores
    // nested objects in named locals, eo and fo, before reading them.
    const QJsonObject& m_o;
    QString m_error;
};

constexpr qint64 MaxId = (qint64(1) << 53); // exactly representable in a JSON number

// A visitor with one overload per message type; std::visit does not compile if an alternative of
// Message has none. The keys written here must match those read in the decodeFrom functions.
struct Encoder {
    QJsonObject o;

    void operator()(const Hello& m)
    {
        type("hello");
        o[QLatin1String("proto")] = m.proto;
        // A JSON number holds whole values exactly up to 2^53, the same bound (MaxId) that the
        // decoder sets for pid and thread.
        o[QLatin1String("pid")] = double(m.pid);
        o[QLatin1String("title")] = m.title;
        o[QLatin1String("exe")] = m.exe;
        o[QLatin1String("thread")] = double(m.thread);
    }
    void operator()(const Busy& m)
    {
        type("busy");
        o[QLatin1String("pid")] = double(m.pid);
        o[QLatin1String("title")] = m.title;
    }
    void operator()(const DocAdded& m)
    {
        type("doc_added");
        o[QLatin1String("doc")] = m.doc;
        o[QLatin1String("parent")] = m.parent;
        o[QLatin1String("kind")] = m.kind;
        o[QLatin1String("name")] = m.name;
        o[QLatin1String("url")] = m.url;
        o[QLatin1String("lines")] = m.lines;
        o[QLatin1String("hash")] = m.hash;
        o[QLatin1String("language")] = m.language;
        o[QLatin1String("file")] = m.file;
        // Written only when true; the decoder reads a missing "sync" as false.
        if (m.sync)
            o[QLatin1String("sync")] = true;
    }
    void operator()(const DocRemoved& m)
    {
        type("doc_removed");
        o[QLatin1String("doc")] = m.doc;
    }
    void operator()(const Break& m)
    {
        type("break");
        o[QLatin1String("seq")] = m.seq;
        o[QLatin1String("reason")] = toText(m.reason);
        o[QLatin1String("language")] = m.language;
        // The key is left out when there is no error, which the decoder turns back into an unset
        // m.error.
        if (m.error) {
            QJsonObject e;
            e[QLatin1String("source")] = m.error->source;
            e[QLatin1String("description")] = m.error->description;
            e[QLatin1String("line")] = m.error->line;
            e[QLatin1String("column")] = m.error->column;
            o[QLatin1String("error")] = e;
        }
        QJsonArray frames;
        for (const FrameInfo& f : m.frames) {
            QJsonObject j;
            j[QLatin1String("doc")] = f.doc;
            j[QLatin1String("line")] = f.line;
            j[QLatin1String("column")] = f.column;
            j[QLatin1String("description")] = f.description;
            frames.append(j);
        }
        o[QLatin1String("frames")] = frames;
    }
    void operator()(const EvalResult& m)
    {
        type("eval_result");
        o[QLatin1String("id")] = m.id;
        o[QLatin1String("ok")] = m.ok;
        o[QLatin1String("type")] = toText(m.type);
        o[QLatin1String("value")] = m.value;
        // The error text goes out only with a failure, while type and value are written in both
        // cases.
        if (!m.ok)
            o[QLatin1String("error")] = m.error;
    }
    void operator()(const BpResult& m)
    {
        type("bp_result");
        o[QLatin1String("doc")] = m.doc;
        o[QLatin1String("line")] = m.line;
        o[QLatin1String("ok")] = m.ok;
        if (!m.ok)
            o[QLatin1String("error")] = m.error;
    }
    void operator()(const Output& m)
    {
        type("output");
        o[QLatin1String("text")] = m.text;
    }
    void operator()(const Goodbye&) { type("goodbye"); }
    void operator()(const Pong&) { type("pong"); }
    void operator()(const Attach& m)
    {
        type("attach");
        o[QLatin1String("proto")] = m.proto;
    }
    void operator()(const SetBp& m)
    {
        type("set_bp");
        o[QLatin1String("doc")] = m.doc;
        o[QLatin1String("line")] = m.line;
        o[QLatin1String("state")] = toText(m.state);
    }
    void operator()(const Resume& m)
    {
        type("resume");
        o[QLatin1String("seq")] = m.seq;
        o[QLatin1String("action")] = toText(m.action);
        o[QLatin1String("error_action")] = toText(m.errorAction);
    }
    void operator()(const BreakRequest&) { type("break_request"); }
    void operator()(const Eval& m)
    {
        type("eval");
        o[QLatin1String("id")] = m.id;
        o[QLatin1String("frame")] = m.frame;
        o[QLatin1String("expr")] = m.expr;
        o[QLatin1String("side_effects")] = m.sideEffects;
    }
    void operator()(const EvalAbort& m)
    {
        type("eval_abort");
        o[QLatin1String("id")] = m.id;
    }
    void operator()(const Activate&) { type("activate"); }
    void operator()(const Detach&) { type("detach"); }
    void operator()(const Ping&) { type("ping"); }
    void operator()(const DocReady& m)
    {
        type("doc_ready");
        o[QLatin1String("doc")] = m.doc;
    }

    void type(const char* t) { o[QLatin1String("t")] = QLatin1String(t); }
};

// Returns nullopt only for a type word it does not know. A bad field is noted in f and the partly
// filled message is still returned, so the result must not be used before f.ok() is checked, as
// decode does.
std::optional<Message> decodeFromAgent(const QString& t, const QJsonObject& o, Fields& f)
{
    if (t == QLatin1String("hello")) {
        Hello m;
        m.proto = f.integer32("proto");
        m.pid = f.integer("pid", 0, MaxId);
        m.title = f.text("title", false);
        m.exe = f.text("exe", false);
        m.thread = f.integer("thread", 0, MaxId, 0);
        return m;
    }
    if (t == QLatin1String("busy")) {
        Busy m;
        m.pid = f.integer("pid", 0, MaxId, 0);
        m.title = f.text("title", false);
        return m;
    }
    if (t == QLatin1String("doc_added")) {
        DocAdded m;
        m.doc = f.integer32("doc", 1);
        m.parent = f.integer32("parent", 0, 0);
        m.kind = f.text("kind");
        // The kind stays a string in the message, so its two permitted words are checked by hand
        // here instead of through choice().
        if (f.ok() && m.kind != QLatin1String("file") && m.kind != QLatin1String("item"))
            f.fail("kind", "\"file\" or \"item\"");
        m.name = f.text("name", false);
        m.url = f.text("url");
        m.lines = f.integer32("lines", 0, 0);
        m.hash = f.text("hash", false);
        m.language = f.text("language", false);
        m.file = f.text("file", false);
        m.sync = f.boolean("sync", false);
        return m;
    }
    if (t == QLatin1String("doc_removed"))
        return DocRemoved { f.integer32("doc", 1) };
    if (t == QLatin1String("break")) {
        Break m;
        m.seq = f.integer32("seq", 1);
        m.reason = f.choice<Reason>("reason", reasonFrom, Reason::Breakpoint);
        m.language = f.text("language", false);
        const QJsonValue e = o.value(QLatin1String("error"));
        if (e.isObject()) {
            const QJsonObject eo = e.toObject();
            // Nested objects get a Fields of their own. Its detailed error is not passed on; the
            // outer f reports only that "error" or "frames" as a whole is wrong.
            Fields ef(eo);
            ErrorInfo info;
            info.source = ef.text("source", false);
            info.description = ef.text("description", false);
            info.line = ef.integer32("line", 0, 0);
            info.column = ef.integer32("column", 0, 0);
            if (!ef.ok())
                f.fail("error", "an error object");
            m.error = info;
        } else if (!e.isUndefined() && !e.isNull()) {
            f.fail("error", "an object");
        }
        const QJsonValue frames = o.value(QLatin1String("frames"));
        // The array is required but may be empty, and the encoder writes it even with no frames.
        if (!frames.isArray()) {
            f.fail("frames", "an array");
            return m;
        }
        for (const QJsonValue& v : frames.toArray()) {
            if (!v.isObject()) {
                f.fail("frames", "an array of objects");
                break;
            }
            const QJsonObject fo = v.toObject();
            Fields ff(fo);
            FrameInfo fi;
            // Here 0 is accepted for both document and line, whereas doc_added and set_bp require
            // a document number of at least 1.
            fi.doc = ff.integer32("doc");
            fi.line = ff.integer32("line");
            fi.column = ff.integer32("column", 0, 0);
            fi.description = ff.text("description", false);
            if (!ff.ok()) {
                f.fail("frames", "frames with doc and line");
                break;
            }
            m.frames.append(fi);
        }
        return m;
    }
    if (t == QLatin1String("eval_result")) {
        EvalResult m;
        m.id = f.integer32("id");
        m.ok = f.boolean("ok");
        // A missing type reads as Empty, but an unknown word refuses the message.
        m.type = f.choice<ValueType>("type", valueTypeFrom, ValueType::Empty, false);
        m.value = f.text("value", false);
        m.error = f.text("error", false);
        return m;
    }
    if (t == QLatin1String("bp_result")) {
        BpResult m;
        m.doc = f.integer32("doc");
        m.line = f.integer32("line");
        m.ok = f.boolean("ok");
        m.error = f.text("error", false);
        return m;
    }
    if (t == QLatin1String("output"))
        return Output { f.text("text") };
    if (t == QLatin1String("goodbye"))
        return Goodbye {};
    if (t == QLatin1String("pong"))
        return Pong {};
    return std::nullopt;
}

// Follows the same rule as decodeFromAgent: nullopt means an unknown type, and field errors are
// left in f. The unnamed object is there so that decode can call both functions alike; no message
// in this direction has nested values.
std::optional<Message> decodeFromDebugger(const QString& t, const QJsonObject&, Fields& f)
{
    if (t == QLatin1String("attach"))
        return Attach { f.integer32("proto") };
    if (t == QLatin1String("set_bp")) {
        SetBp m;
        m.doc = f.integer32("doc", 1);
        m.line = f.integer32("line", 1);
        m.state = f.choice<BpState>("state", bpStateFrom, BpState::Enabled);
        return m;
    }
    if (t == QLatin1String("resume")) {
        Resume m;
        m.seq = f.integer32("seq");
        m.action = f.choice<Action>("action", actionFrom, Action::Continue);
        // May be left out, which means ReturnError; the action itself is required.
        m.errorAction = f.choice<ErrorAction>("error_action", errorActionFrom, ErrorAction::ReturnError, false);
        return m;
    }
    if (t == QLatin1String("break_request"))
        return BreakRequest {};
    if (t == QLatin1String("eval")) {
        Eval m;
        m.id = f.integer32("id");
        m.frame = f.integer32("frame", 0, 0);
        m.expr = f.text("expr");
        // Without the key an evaluation is allowed side effects, so a debugger that wants none has
        // to send false.
        m.sideEffects = f.boolean("side_effects", true);
        return m;
    }
    if (t == QLatin1String("eval_abort"))
        return EvalAbort { f.integer32("id") };
    if (t == QLatin1String("activate"))
        return Activate {};
    if (t == QLatin1String("detach"))
        return Detach {};
    if (t == QLatin1String("ping"))
        return Ping {};
    if (t == QLatin1String("doc_ready"))
        return DocReady { f.integer32("doc", 1) };
    return std::nullopt;
}

} // namespace

QString toText(Reason r) { return nameOf(ReasonNames, r); }
QString toText(Action a) { return nameOf(ActionNames, a); }
// Not table-driven like the others: a value other than Skip is written as "return_error", and
// errorActionFrom has to be kept in step by hand.
QString toText(ErrorAction a) { return a == ErrorAction::Skip ? QStringLiteral("skip") : QStringLiteral("return_error"); }
QString toText(BpState s) { return nameOf(BpStateNames, s); }
QString toText(ValueType t) { return nameOf(ValueTypeNames, t); }
std::optional<Reason> reasonFrom(const QString& text) { return valueOf<Reason>(ReasonNames, text); }
std::optional<Action> actionFrom(const QString& text) { return valueOf<Action>(ActionNames, text); }
std::optional<ErrorAction> errorActionFrom(const QString& text)
{
    if (text == QLatin1String("return_error"))
        return ErrorAction::ReturnError;
    if (text == QLatin1String("skip"))
        return ErrorAction::Skip;
    return std::nullopt;
}
std::optional<BpState> bpStateFrom(const QString& text) { return valueOf<BpState>(BpStateNames, text); }
std::optional<ValueType> valueTypeFrom(const QString& text) { return valueOf<ValueType>(ValueTypeNames, text); }

// Compact JSON has no line breaks of its own and escapes those inside strings, so the byte added
// at the end is the only '\n' and marks the end of the frame. EvalAbort with id 7 becomes
// {"id":7,"t":"eval_abort"} and a line end.
QByteArray encode(const Message& m)
{
    Encoder e;
    std::visit(e, m);
    QByteArray line = QJsonDocument(e.o).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

// Encodes the whole message just to read its type word, so the cost grows with the message's
// content, but the names are kept in one place.
QString typeName(const Message& m)
{
    Encoder e;
    std::visit(e, m);
    return e.o.value(QLatin1String("t")).toString();
}

// Takes one frame without its line end and checks in order: length, JSON syntax, object, type
// word, known type, fields. The first failure fills error, if given, and yields nullopt. The
// reader argument says who is receiving, so a message that belongs to the other direction counts
// as unknown.
std::optional<Message> decode(const QByteArray& frame, Reader reader, QString* error)
{
    const auto refuse = [error](const QString& why) -> std::optional<Message> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (frame.size() > MaxFrameBytes)
        return refuse(QStringLiteral("frame too long"));
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &parse);
    if (parse.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON: %1").arg(parse.errorString()));
    if (!doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    const QJsonValue t = o.value(QLatin1String("t"));
    if (!t.isString())
        return refuse(QStringLiteral("no message type"));
    Fields f(o);
    const QString type = t.toString();
    std::optional<Message> m = reader == Reader::Agent ? decodeFromDebugger(type, o, f) : decodeFromAgent(type, o, f);
    // The word comes from the peer and may be as long as the frame, so only 64 characters of it
    // are quoted.
    if (!m)
        return refuse(QStringLiteral("unknown message type \"%1\"").arg(type.left(64)));
    // Has to come after the type check and before m is returned, because a message with failed
    // fields holds placeholder values.
    if (!f.ok())
        return refuse(QStringLiteral("%1: %2").arg(type, f.error()));
    return m;
}

// ---- FrameReader ----

bool FrameReader::append(const char* data, qsizetype size)
{
    // Failure lasts until clear(): once a frame is too long, nothing more is taken in, and next()
    // also withholds finished frames still in the buffer.
    if (m_failed)
        return false;
    // m_start is the first byte not yet handed out, m_scan the place where the search for a line
    // end resumes, and m_tail the byte after the last line end received. With everything handed
    // out, all three restart at 0 and no bytes need moving.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = m_scan = m_tail = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.append(data, size);
    // Only the unfinished frame counts against the limit; finished ones are checked as
    // they are taken.
    const qsizetype lastEnd = QByteArrayView(data, size).lastIndexOf('\n');
    if (lastEnd >= 0)
        m_tail = old + lastEnd + 1;
    // One byte more than a frame may be its CR before the line end arrives.
    const qsizetype unended = m_buffer.size() - std::max(m_tail, m_start);
    // With m_max 10, eleven unfinished bytes pass only if the last is a CR, and twelve always
    // fail. This bounds the memory a peer can fill without ever ending a line.
    if (unended > m_max + 1 || (unended == m_max + 1 && m_buffer.back() != '\r'))
        m_failed = true;
    return !m_failed;
}

// Hands out one frame per call, so callers loop until it returns false, which means either that
// more bytes are needed or that the reader failed; failed() tells which. The content of frame
// counts only when the result is true.
bool FrameReader::next(QByteArray& frame)
{
    while (!m_failed) {
        // Starting at m_scan avoids searching the same bytes again when a long frame arrives in
        // many pieces.
        const qsizetype end = m_buffer.indexOf('\n', std::max(m_scan, m_start));
        if (end < 0) {
            m_scan = m_buffer.size();
            // Drop what was read, so the buffer does not grow with the connection.
            if (m_start > 0 && m_start > m_buffer.size() / 2) {
                // The offsets move with the bytes. With 100 bytes buffered and m_start at 80, the
                // last 20 move to the front, m_scan goes from 100 to 20 and m_tail from 80 to 0.
                // With m_start at 40 nothing moves, which keeps the copying small against what was
                // read.
                m_buffer.remove(0, m_start);
                m_scan -= m_start;
                m_tail = std::max<qsizetype>(0, m_tail - m_start);
                m_start = 0;
            }
            return false;
        }
        qsizetype stop = end;
        // Accepts CR LF line ends as well. The first test keeps an empty line at the start of the
        // buffer from reading index -1.
        if (stop > m_start && m_buffer.at(stop - 1) == '\r')
            --stop;
        // The limit applies to the content alone, without CR and LF, and a frame of exactly m_max
        // bytes passes. append() does not check finished frames, so this is where they are
        // refused.
        if (stop - m_start > m_max) {
            m_failed = true;
            return false;
        }
        frame = m_buffer.mid(m_start, stop - m_start);
        m_start = end + 1;
        m_scan = m_start;
        // Blank lines are skipped and the loop goes on to the next one, so decode does not see
        // them as broken JSON.
        if (!frame.trimmed().isEmpty())
            return true;
    }
    return false;
}

// Also lifts the failed state, so the reader can serve a new connection; the frame limit stays as
// it was.
void FrameReader::clear()
{
    m_buffer.clear();
    m_start = m_scan = m_tail = 0;
    m_failed = false;
}

} // namespace vmo::dbg
