/*
 * Connects event bindings on a form with procedures in a script text. The text is reached through
 * a getter and a setter, set by attach or setTextSource, and is read anew on each call, so nothing
 * here caches it between calls. Parsing and rewriting are left to the language front-end; this
 * code decides which bindings and procedures to touch. The two clean-up methods first gather
 * everything that can hold events and then compare its bindings with the text. editHandler ties
 * the rest together: it resolves the event, binds it if needed, makes sure of the procedure and
 * emits handlerRequested.
 */
#include "ide/designer/code_designer.h"

#include "ide/designer/design_model.h"

#include "platform/rtti/registry.h"
#include "platform/script/frontend.h"
#include "platform/script/scripter.h"
#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/value_text.h"

#include <QHash>
#include <QSet>

namespace vmo::ide {

namespace {

// An empty name gives null, which signatureText turns into "()" and the other callers hand on to
// the front-end.
rtti::EventTypePtr eventTypeOf(const QString& name)
{
    return name.isEmpty() ? nullptr : rtti::Registry::instance().eventType(name);
}

// Every object of the root that holds event bindings: components and their sub-objects.
void collectHolders(QObject* obj, std::vector<vcl::Persistent*>& out, int depth)
{
    // Recursion starts at depth 0 and stops past 8, so objects that refer to each other in a ring
    // cannot make it endless.
    if (!obj || depth > 8)
        return;
    if (auto* p = qobject_cast<vcl::Persistent*>(obj))
        out.push_back(p);
    // A collection is walked by its items only; its own object properties are not followed.
    if (auto* coll = qobject_cast<vcl::Collection*>(obj)) {
        for (int i = 0; i < coll->count(); ++i)
            collectHolders(coll->item(i), out, depth + 1);
        return;
    }
    forEachObjectProperty(obj, [&](const rtti::PropertyInfo*, QObject* sub) {
        if (vcl::text::isSubObject(sub))
            collectHolders(sub, out, depth + 1);
    });
}

} // namespace

CodeDesigner::CodeDesigner(QObject* parent) : QObject(parent) { }

// The lambdas keep the raw pointer, so the scripter must outlive this link or be detached first
// with attach(nullptr).
void CodeDesigner::attach(script::Scripter* scripter)
{
    if (!scripter) {
        m_language = nullptr;
        m_get = nullptr;
        m_set = nullptr;
        return;
    }
    m_language = scripter->frontend();
    m_get = [scripter] { return scripter->scriptText(); };
    m_set = [scripter](const QString& t) { scripter->setScriptText(t); };
}

void CodeDesigner::setTextSource(const QString& language, std::function<QString()> get, std::function<void(const QString&)> set)
{
    m_language = script::findLanguage(language);
    m_get = std::move(get);
    m_set = std::move(set);
}

const script::Frontend* CodeDesigner::language() const { return m_language; }

QStringList CodeDesigner::proceduresFor(const QString& eventTypeName) const
{
    QStringList out;
    if (!m_language)
        return out;
    const rtti::EventTypePtr type = eventTypeOf(eventTypeName);
    for (const script::OutlineEntry& e : m_language->outline(text()).procedures)
        if (m_language->handlerFits(e, type.get()))
            out << e.name;
    return out;
}

bool CodeDesigner::procedureExists(const QString& name) const { return m_language && m_language->procedureExists(text(), name); }

// Names are compared by the language's own case rule, and the first match in the outline wins.
int CodeDesigner::lineOf(const QString& name) const
{
    if (!m_language)
        return 0;
    for (const script::OutlineEntry& e : m_language->outline(text()).procedures)
        if (e.name.compare(name, m_language->caseSensitivity()) == 0)
            return e.line;
    return 0;
}

int CodeDesigner::ensureHandler(const QString& name, const QString& eventTypeName)
{
    if (!m_language || !m_set)
        return 0;
    if (const int line = lineOf(name))
        return line + 2;
    int caret = 0;
    const rtti::EventTypePtr type = eventTypeOf(eventTypeName);
    m_set(m_language->addEventHandler(text(), name, type.get(), &caret));
    emit textChanged();
    return caret;
}

// Works in two passes: every bound procedure is judged against the unchanged text first, and only
// then are procedures cut and events unbound.
QStringList CodeDesigner::removeEmptyHandlers(vcl::Component* root)
{
    QStringList removed;
    if (!m_language || !m_set || !root)
        return removed;
    std::vector<vcl::Persistent*> holders;
    collectHolders(root, holders, 0);
    for (vcl::Component* c : root->components())
        collectHolders(c, holders, 0);
    QString t = text();
    QSet<QString> empty, kept;
    // Case-folded keys let each procedure be tested once, however many events name it and in
    // whatever case.
    for (vcl::Persistent* h : holders)
        for (const auto& [event, proc] : h->eventBindings()) {
            const QString key = proc.toCaseFolded();
            if (empty.contains(key) || kept.contains(key))
                continue;
            (m_language->isEmptyProcedure(t, proc) ? empty : kept).insert(key);
        }
    if (empty.isEmpty())
        return removed;
    for (vcl::Persistent* h : holders) {
        const auto bindings = h->eventBindings(); // a copy: unbinding changes the list
        for (const auto& [event, proc] : bindings)
            if (empty.contains(proc.toCaseFolded())) {
                // Several events may share one empty procedure. The first cuts it from the text;
                // the others are only unbound.
                if (!removed.contains(proc, Qt::CaseInsensitive)) {
                    t = m_language->removeProcedure(t, proc);
                    removed << proc;
                }
                h->setEventBinding(event, QString());
            }
    }
    // The text is written back once, after all the cuts, so listeners hear of a single change.
    m_set(t);
    emit textChanged();
    return removed;
}

// Changes bindings only, never the text, so it needs no setter and emits no textChanged.
QStringList CodeDesigner::dropStaleBindings(vcl::Component* root)
{
    QStringList dropped;
    if (!m_language || !root)
        return dropped;
    std::vector<vcl::Persistent*> holders;
    collectHolders(root, holders, 0);
    for (vcl::Component* c : root->components())
        collectHolders(c, holders, 0);
    const QString t = text();
    QHash<QString, bool> exists; // case-folded procedure -> in the text
    for (vcl::Persistent* h : holders) {
        const auto bindings = h->eventBindings(); // a copy: unbinding changes the list
        for (const auto& [event, proc] : bindings) {
            if (proc.isEmpty())
                continue;
            const QString key = proc.toCaseFolded();
            auto it = exists.find(key);
            if (it == exists.end())
                it = exists.insert(key, m_language->procedureExists(t, proc));
            if (*it)
                continue;
            // A sub-object may have no name of its own, so the report uses the nearest named
            // object above it.
            QObject* named = h;
            while (named && named->objectName().isEmpty())
                named = named->parent();
            dropped << QStringLiteral("%1.%2 = %3").arg(named ? named->objectName() : QString(), event, proc);
            h->setEventBinding(event, QString());
        }
    }
    return dropped;
}

// For "DataController.Summary.OnAfterSummary" on Grid1 the last section loses its "On" and gives
// "AfterSummary", and the sections before it join to "DataControllerSummary". A plain "OnClick"
// has no earlier sections, so only owner and event remain.
QString CodeDesigner::handlerName(vcl::Component* root, vcl::Component* c, const QString& eventPath)
{
    QString event = eventPath.section(u'.', -1);
    if (event.startsWith(QLatin1String("On"), Qt::CaseInsensitive))
        event = event.mid(2);
    QString owner = c == root ? QStringLiteral("Form") : c->name();
    // Events of sub-objects carry their path: Grid1DataControllerSummaryAfterSummary.
    const QString sub = eventPath.section(u'.', 0, -2).remove(u'.');
    return owner + sub + event;
}

QString CodeDesigner::signatureText(const QString& eventTypeName)
{
    const rtti::EventTypePtr type = eventTypeOf(eventTypeName);
    if (!type)
        return QStringLiteral("()");
    QStringList parts;
    // isOut is tested before byRef, so a parameter with both flags is written as "out".
    for (const rtti::ParamInfo& p : type->params) {
        QString s;
        if (p.isOut)
            s = QStringLiteral("out ");
        else if (p.byRef)
            s = QStringLiteral("var ");
        else if (p.isConst)
            s = QStringLiteral("const ");
        s += p.name + QStringLiteral(": ") + p.type.displayName();
        parts << s;
    }
    return u'(' + parts.join(QStringLiteral("; ")) + u')';
}

// Returns false when the path does not lead to an event on a persistent object, or when the model
// refuses the binding.
bool CodeDesigner::editHandler(DesignModel* model, vcl::Component* c, const QString& eventPath)
{
    if (!model || !c)
        return false;
    QString bound, typeName;
    try {
        const PropertyRef ref = resolvePath(c, eventPath);
        auto* holder = qobject_cast<vcl::Persistent*>(ref.holder);
        if (!ref.event || !holder)
            return false;
        bound = holder->eventBinding(ref.event->name);
        typeName = ref.event->typeName;
    } catch (const DesignError& e) {
        model->refuse(e.message());
        return false;
    }
    QString proc = bound;
    // Read-only stops only the making of a new binding; an event that is already bound can still
    // be shown.
    if (proc.isEmpty()) {
        if (model->readOnly()) {
            model->refuse(model->readOnlyReason());
            return false;
        }
        proc = handlerName(model->root(), c, eventPath);
        if (!model->setEvent(c, eventPath, proc))
            return false;
    }
    int line = lineOf(proc);
    if (!line && !model->readOnly())
        line = ensureHandler(proc, typeName);
    else if (line)
        line += 2;
    emit handlerRequested(proc, signatureText(typeName), line);
    return true;
}

} // namespace vmo::ide
