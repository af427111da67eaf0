/*
 * Evaluates breakpoint conditions, log expressions and watches through the shared EvalFunc, and
 * keeps both collections in the item's storage. Evaluation errors do not leave these methods: a
 * condition then counts as met, while a log expression or watch yields the error's text. The
 * collections are typed wrappers over the general collection, with breakpoints placed by line.
 * Registration describes the classes by name for streams and scripts, and the two item methods at
 * the end write or read both collections within one storage operation.
 */
#include "framework/project/debug_info.h"

#include "framework/project/item_operation.h"
#include "framework/project/project_item.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/stream/component_text.h"

namespace vmo::kx {

// Empty until an evaluator is assigned. The evaluating methods test it first, because calling an
// empty std::function throws.
TEvalFunc EvalFunc;

namespace {

// The typed value of an evaluation as the watch window shows it.
QString valueText(const Variant& v, int format, int digits)
{
    try {
        // An integer 255 gives "$FF". A negative number shows its 64-bit two's complement, so -1
        // gives sixteen F digits. Values of other kinds fall through to the plain display text.
        if (format == efHex && (v.kind() == Variant::Kind::Integer || v.kind() == Variant::Kind::Int64))
            return QStringLiteral("$%1").arg(QString::number(qulonglong(v.toInt64()), 16).toUpper());
        // With digits at 0 or below six decimals are used: 2.5 gives "2.500000", and with 2 digits
        // "2.50".
        if (format == efFloat && v.isNumeric())
            return QString::number(v.toDouble(), 'f', digits > 0 ? digits : 6);
        return v.toDisplayString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// ---- TBreakPoint ----

TBreakPoint::TBreakPoint(QObject* collection)
    : vcl::CollectionItem(collection)
{
}

// Restarts the count as well, so passes already counted towards the old value are dropped.
void TBreakPoint::SetPassCount(int n)
{
    m_passCount = n;
    m_remaining = n;
}

// With PassCount 3 the remaining count goes 3, 2, 1; the third call brings it to 0, returns true
// and sets it back to 3. With PassCount 0 it drops to -1, which also has to hit, hence the test
// for <= 0 instead of equality. Each call uses up a pass, so call it once per arrival at the line.
bool TBreakPoint::CheckPassCount()
{
    if (--m_remaining <= 0) {
        m_remaining = m_passCount;
        return true;
    }
    return false;
}

// Looks at neither Enabled nor the pass count, and changes nothing in the breakpoint. Value kinds
// not listed in the switch count as not met.
bool TBreakPoint::CheckCondition() const
{
    if (Condition.isEmpty() || !EvalFunc)
        return true;
    try {
        const Variant v = EvalFunc(Condition, false);
        switch (v.kind()) {
        case Variant::Kind::Boolean:
            return v.rawBool();
        case Variant::Kind::String:
            // The comparison is case-sensitive, so the text "true" does not hold.
            return v.rawString() == QLatin1String("True");
        case Variant::Kind::Integer:
        case Variant::Kind::Int64:
        case Variant::Kind::Double:
        case Variant::Kind::Currency:
            return v.toDouble() != 0;
        default:
            return false;
        }
    } catch (...) {
        return true;
    }
}

QString TBreakPoint::Evaluate() const
{
    if (Expression.isEmpty() || !EvalFunc)
        return QString();
    try {
        return valueText(EvalFunc(Expression, false), efDefault, 0);
    } catch (...) {
        // The error's text stands in for the value, so a log expression that fails still produces
        // output.
        return exceptionMessage(std::current_exception());
    }
}

// ---- TBreakPoints ----

TBreakPoints::TBreakPoints(QObject* owner)
    : vcl::Collection(owner, QStringLiteral("TBreakPoint"))
{
}

// The cast relies on the constructor naming TBreakPoint as the item class of this collection.
TBreakPoint* TBreakPoints::GetItems(int index) const
{
    return static_cast<TBreakPoint*>(item(index));
}

// Searches from the front, so the lowest index wins if several items share a line; nullptr when
// none matches.
TBreakPoint* TBreakPoints::BreakPointByLine(int line) const
{
    for (int i = 0; i < count(); ++i)
        if (GetItems(i)->Line == line)
            return GetItems(i);
    return nullptr;
}

TBreakPoint* TBreakPoints::Add(int line)
{
    if (TBreakPoint* existing = BreakPointByLine(line))
        return existing;
    int at = count();
    for (int i = 0; i < count(); ++i)
        if (GetItems(i)->Line > line) {
            at = i;
            break;
        }
    TBreakPoint* bp = Insert(at);
    bp->Line = line;
    return bp;
}

TBreakPoint* TBreakPoints::Insert(int index)
{
    return static_cast<TBreakPoint*>(insert(index));
}

// ---- TDebugExpression ----

TDebugExpression::TDebugExpression(QObject* collection)
    : vcl::CollectionItem(collection)
{
}

// Evaluates whether or not Enabled is set, and keeps the result in Value. Without an evaluator the
// old Value is cleared, so no outdated result remains on show.
QString TDebugExpression::Evaluate()
{
    if (!EvalFunc) {
        Value.clear();
        return Value;
    }
    try {
        Value = valueText(EvalFunc(Expression, false), Format, NumDigits);
    } catch (...) {
        Value = exceptionMessage(std::current_exception());
    }
    return Value;
}

TDebugExpressions::TDebugExpressions(QObject* owner)
    : vcl::Collection(owner, QStringLiteral("TDebugExpression"))
{
}

TDebugExpression* TDebugExpressions::GetItems(int index) const
{
    return static_cast<TDebugExpression*>(item(index));
}

TDebugExpression* TDebugExpressions::Add()
{
    return static_cast<TDebugExpression*>(add());
}

TDebugExpression* TDebugExpressions::Insert(int index)
{
    return static_cast<TDebugExpression*>(insert(index));
}

// ---- registration ----

void registerDebugInfoClasses()
{
    // Later calls return at once, so the classes and the enum are registered a single time.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The defaults given here equal the member initialisers in the header; change both together.
    rtti::ClassBinding<TBreakPoint>(QStringLiteral("TBreakPoint"), QStringLiteral("TCollectionItem"))
        .factory()
        .property("Condition", [](TBreakPoint* b) { return b->Condition; }, [](TBreakPoint* b, const QString& v) { b->Condition = v; })
        .defaultValue(QString())
        .property("Expression", [](TBreakPoint* b) { return b->Expression; }, [](TBreakPoint* b, const QString& v) { b->Expression = v; })
        .defaultValue(QString())
        .property("DebugMessage", [](TBreakPoint* b) { return b->DebugMessage; },
            [](TBreakPoint* b, const QString& v) { b->DebugMessage = v; })
        .defaultValue(QString())
        .property("Enabled", [](TBreakPoint* b) { return b->Enabled; }, [](TBreakPoint* b, bool v) { b->Enabled = v; })
        .defaultValue(false)
        .property("Break", [](TBreakPoint* b) { return b->Break; }, [](TBreakPoint* b, bool v) { b->Break = v; })
        .defaultValue(false)
        .property("Line", [](TBreakPoint* b) { return b->Line; }, [](TBreakPoint* b, int v) { b->Line = v; })
        .defaultValue(0)
        // Through SetPassCount, so that a breakpoint read from a stream counts from the start.
        .property("PassCount", &TBreakPoint::PassCount, &TBreakPoint::SetPassCount)
        .defaultValue(0);
    rtti::ClassBinding<TBreakPoints>(QStringLiteral("TBreakPoints"), QStringLiteral("TCollection"))
        .factory()
        .method("Add", [](TBreakPoints* c, int line) { return c->Add(line); })
        .method("BreakPointByLine", &TBreakPoints::BreakPointByLine);

    rtti::ClassBinding<TDebugExpression>(QStringLiteral("TDebugExpression"), QStringLiteral("TCollectionItem"))
        .factory()
        .property("Expression", [](TDebugExpression* e) { return e->Expression; },
            [](TDebugExpression* e, const QString& v) { e->Expression = v; })
        .defaultValue(QString())
        .property("Enabled", [](TDebugExpression* e) { return e->Enabled; }, [](TDebugExpression* e, bool v) { e->Enabled = v; })
        .defaultValue(false)
        .property("NumDigits", [](TDebugExpression* e) { return e->NumDigits; }, [](TDebugExpression* e, int v) { e->NumDigits = v; })
        .defaultValue(0)
        .property("Format", [](TDebugExpression* e) { return e->Format; }, [](TDebugExpression* e, int v) { e->Format = v; })
        .type(rtti::TypeRef(rtti::TypeKind::Enum, QStringLiteral("TExprFormat")))
        .defaultValue(0);
    rtti::ClassBinding<TDebugExpressions>(QStringLiteral("TDebugExpressions"), QStringLiteral("TCollection")).factory();
    rtti::EnumInfo formats;
    formats.name = QStringLiteral("TExprFormat");
    // The order must follow TExprFormat, since Format is held as an int: efHex is 1 and stands
    // second here.
    formats.names = QStringList { QStringLiteral("efDefault"), QStringLiteral("efHex"), QStringLiteral("efFloat") };
    rtti::Registry::instance().registerEnum(std::move(formats));
}

// ---- the item's streams ----

namespace {

// An empty collection destroys its stream; another is written whole.
HRESULT writeCollection(const stg::StoragePtr& storage, const QString& name, vcl::Collection& collection)
{
    // Removing a stream that was never there is a success, so an item without breakpoints can be
    // saved again and again.
    if (collection.count() == 0) {
        const HRESULT hr = storage->DestroyElement(name);
        return hr == STG_E_FILENOTFOUND ? S_OK : hr;
    }
    // The bytes are complete before the stream is created, so a failure here leaves the stored one
    // as it was.
    QByteArray bytes;
    try {
        bytes = vcl::writeObjToStream(&collection);
    } catch (...) {
        return E_FAIL;
    }
    stg::StreamPtr stream;
    HRESULT hr = storage->CreateStream(name, StgWrite | stg::STGM_CREATE, stream);
    if (Succeeded(hr))
        hr = stream->Write(bytes);
    if (Succeeded(hr))
        hr = stream->Commit();
    return hr;
}

// A missing stream is no error: the item has none of those.
HRESULT readCollection(const stg::StoragePtr& storage, const QString& name, vcl::Collection& collection)
{
    QByteArray bytes;
    const HRESULT hr = readStream(storage, name, bytes);
    if (hr == STG_E_FILENOTFOUND)
        return S_OK;
    if (Failed(hr))
        return hr;
    try {
        vcl::readObjFromStream(bytes, &collection);
    } catch (...) {
        // Any exception while parsing is reported as damaged content, separate from the storage
        // errors returned above.
        return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

} // namespace

// Both collections are attempted even when the first fails, and the earlier error is the one
// returned. The surrounding operation lets the two streams reach the file in one write.
HRESULT TProjectItem::WriteDebugInfo()
{
    ItemOperation op;
    HRESULT hr = Storage ? S_OK : OpenStorage();
    if (Failed(hr))
        return op.finish(hr);
    hr = writeCollection(Storage, QStringLiteral("BREAKPOINTS"), *BreakPoints);
    const HRESULT watches = writeCollection(Storage, QStringLiteral("DEBUGEXPRESSIONS"), *DebugExpressions);
    if (Succeeded(hr))
        hr = watches;
    return op.finish(hr);
}

HRESULT TProjectItem::LoadDebugInfo()
{
    ItemOperation op;
    HRESULT hr = Storage ? S_OK : OpenStorage();
    if (Failed(hr))
        return op.finish(hr);
    hr = readCollection(Storage, QStringLiteral("BREAKPOINTS"), *BreakPoints);
    // Read even if the breakpoints failed, so that a damaged breakpoint stream does not cost the
    // watches.
    const HRESULT watches = readCollection(Storage, QStringLiteral("DEBUGEXPRESSIONS"), *DebugExpressions);
    if (Succeeded(hr))
        hr = watches;
    return op.finish(hr);
}

} // namespace vmo::kx
