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
    for (rtti::CodeTemplate& t : rtti::Registry::instance().templates(name())) {
        auto same = std::find_if(out.begin(), out.end(), [&](const rtti::CodeTemplate& d) {
            return !d.name.isEmpty() && d.name.compare(t.name, Qt::CaseInsensitive) == 0;
        });
        if (same != out.end())
            *same = std::move(t);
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
