/*
 * Keeps the list of script languages and gives the language base class its shared behaviour:
 * finding routines through the outline, appending them, and merging code templates. Lookups
 * register the built-in languages before they read the list.
 */
#include "platform/script/frontend.h"

#include <algorithm>

namespace vmo::script {

namespace {
std::vector<FrontendPtr>& languages()
{
    static std::vector<FrontendPtr> list;
    return list;
}
} // namespace

bool Frontend::procedureExists(const QString& text, const QString& name) const
{
    for (const OutlineEntry& e : outline(text).procedures)
        if (e.name.compare(name, caseSensitivity()) == 0)
            return true;
    return false;
}

// Unnamed parameters are called by their 1-based position, so the second becomes Param2; a null
// type gives no names.
QStringList Frontend::eventParamNames(const rtti::EventTypeInfo* type)
{
    QStringList names;
    if (type)
        for (const rtti::ParamInfo& p : type->params)
            names << (p.name.isEmpty() ? QStringLiteral("Param%1").arg(names.size() + 1) : p.name);
    return names;
}

QString Frontend::appendRoutine(const QString& text, const QStringList& block, int caretIndex, int* caretLine)
{
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines << QString();
    if (caretLine)
        *caretLine = int(lines.size()) + caretIndex + 1;
    lines << block;
    return lines.join(u'\n');
}

// Compares the number of parameters and their by-reference flags, not their types. With the event
// type or the parameters unknown, any procedure fits.
bool Frontend::handlerFits(const OutlineEntry& procedure, const rtti::EventTypeInfo* type) const
{
    if (procedure.isFunction)
        return false;
    if (!type || !procedure.paramsKnown)
        return true;
    if (procedure.params.size() != type->params.size())
        return false;
    for (size_t i = 0; i < procedure.params.size(); ++i)
        if (procedure.params[i].byRef != type->params[i].byRef)
            return false;
    return true;
}

// Reports no procedure as empty, and removeProcedure below returns the text unchanged, so by
// default no script code is lost.
bool Frontend::isEmptyProcedure(const QString& text, const QString& name) const
{
    Q_UNUSED(text);
    Q_UNUSED(name);
    return false;
}

QString Frontend::removeProcedure(const QString& text, const QString& name) const
{
    Q_UNUSED(name);
    return text;
}

std::vector<rtti::CodeTemplate> Frontend::templates() const
{
    std::vector<rtti::CodeTemplate> out = defaultTemplates();
    // Fixed before the loop, so registered templates can replace built-in ones but never each
    // other.
    const size_t builtIn = out.size();
    for (rtti::CodeTemplate& t : rtti::Registry::instance().templates(name())) {
        // A registered template takes the place of the built-in one of the same name (of
        // the same description when unnamed): registering the language's own again
        // changes nothing.
        const auto same = [&t](const rtti::CodeTemplate& d) {
            if (!d.name.isEmpty() || !t.name.isEmpty())
                return d.name.compare(t.name, Qt::CaseInsensitive) == 0;
            return d.description == t.description;
        };
        const auto builtInOne = std::find_if(out.begin(), out.begin() + std::ptrdiff_t(builtIn), same);
        if (builtInOne != out.begin() + std::ptrdiff_t(builtIn))
            *builtInOne = std::move(t);
        else
            out.push_back(std::move(t));
    }
    return out;
}

void registerLanguage(FrontendPtr language)
{
    auto& list = languages();
    for (auto& l : list)
        if (l->name() == language->name()) {
            // Replaced in its place, which keeps the order that languageNames returns.
            l = std::move(language);
            return;
        }
    list.push_back(std::move(language));
}

// The name must match exactly, including case; null when there is none. The list holds the object,
// so do not keep the pointer across a new registration of the same name.
const Frontend* findLanguage(const QString& name)
{
    registerBuiltinLanguages();
    for (const auto& l : languages())
        if (l->name() == name)
            return l.get();
    return nullptr;
}

QStringList languageNames()
{
    registerBuiltinLanguages();
    QStringList out;
    for (const auto& l : languages())
        out << l->name();
    return out;
}

} // namespace vmo::script
