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

std::vector<rtti::CodeTemplate> Frontend::templates() const
{
    std::vector<rtti::CodeTemplate> out = defaultTemplates();
    const size_t builtIn = out.size();
    for (rtti::CodeTemplate& t : rtti::Registry::instance().templates(name())) {
        // A registration of a template the language has already comes once.
        const auto same = [&t](const rtti::CodeTemplate& d) { return d.name == t.name && d.description == t.description && d.text == t.text; };
        if (std::none_of(out.begin(), out.begin() + builtIn, same))
            out.push_back(std::move(t));
    }
    return out;
}

void registerLanguage(FrontendPtr language)
{
    auto& list = languages();
    for (auto& l : list)
        if (l->name() == language->name()) {
            l = std::move(language);
            return;
        }
    list.push_back(std::move(language));
}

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
