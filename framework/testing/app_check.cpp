/*
 * Flattens the item tree of an application and checks its forms first, then its scripts, gathering
 * messages in one CheckResult instead of stopping at the first error. Each form is read into a
 * throwaway instance twice: the first reading builds the modules that the second one resolves
 * references against. Scripts need the root's language to be available, so an unknown one ends the
 * check with the form errors kept. Nothing is written, and the builder must outlive the call
 * because the lists here point into it.
 */
#include "framework/testing/app_check.h"

#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"

#include "platform/script/frontend.h"
#include "platform/script/scripter.h"
#include "platform/vcl/component.h"
#include "platform/vcl/stream/component_text.h"

#include <QRegularExpression>

#include <memory>
#include <vector>

namespace vmo::kx::testing {

namespace {

// Parents come before their children. A bare storage is left out together with everything below
// it, since it has no kind to check against.
void collect(const ItemBuilder& item, std::vector<const ItemBuilder*>& out)
{
    if (item.bareStorage())
        return;
    out.push_back(&item);
    for (const ItemBuilder& c : item.children())
        collect(c, out);
}

// Text written in the description has a source "DESCRIPTION:LINE"; its own lines are told
// apart from the description's.
bool inline_(const QString& source)
{
    static const QRegularExpression re(QStringLiteral(":\\d+$"));
    return re.match(source).hasMatch();
}

// Items built in code may have no source set; their messages then start with, say, the form of
// item "Orders".
QString sourceOf(const QString& given, const ItemBuilder& item, const char* what)
{
    return given.isEmpty() ? QStringLiteral("the %1 of item \"%2\"").arg(QLatin1String(what), item.itemCaption()) : given;
}

QString located(const QString& source, int line, int column, const QString& message)
{
    if (inline_(source))
        return column > 0 ? QStringLiteral("%1: line %2, column %3: %4").arg(source).arg(line).arg(column).arg(message)
                          : QStringLiteral("%1: line %2: %3").arg(source).arg(line).arg(message);
    return column > 0 ? QStringLiteral("%1:%2:%3: %4").arg(source).arg(line).arg(column).arg(message)
                      : QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
}

// The stream error's text without its "Line N: " head.
QString withoutLine(const vcl::StreamError& e)
{
    // located() puts the line in front itself, so leaving this head in would state it twice.
    static const QRegularExpression head(QStringLiteral("^Line \\d+: "));
    return QString(e.message()).remove(head);
}

// A new instance of the kind's form class in design state: nothing connects or shows.
std::unique_ptr<vcl::Component> instanceOf(const QString& className)
{
    vcl::Component* c = NewComponentOfClass(className);
    if (!c)
        return nullptr;
    // Set before any component text is read into the instance.
    c->setDesigning(true);
    return std::unique_ptr<vcl::Component>(c);
}

// Recorded only when the class could be instantiated, so the strict reading can create the
// instance again.
struct Form {
    const ItemBuilder* item;
    QString className;
    QString source;
};

} // namespace

CheckResult checkApplication(const AppFileBuilder& app)
{
    CheckResult result;
    std::vector<const ItemBuilder*> items;
    collect(app.root(), items);

    // Forms: first every one read as far as it goes, so that references between forms and
    // data modules resolve whatever their order; then each read again, strictly.
    std::vector<Form> forms;
    // Owns the leniently read instances until the function ends, as the strictly read forms may
    // refer to them.
    std::vector<std::unique_ptr<vcl::Component>> modules;
    // Captures the list by reference and so sees modules added later. Names compare without case,
    // and the first match wins.
    const auto findModule = [&modules](const QString& name) -> vcl::Component* {
        for (const auto& m : modules)
            if (m->name().compare(name, Qt::CaseInsensitive) == 0)
                return m.get();
        return nullptr;
    };
    for (const ItemBuilder* item : items) {
        if (!item->writesForm())
            continue;
        // Not null here: writesForm() is true only for a kind the manager knows.
        const TItemFactory* kind = ProjectItemManager().GetItemFactory(item->kind());
        const QString source = sourceOf(item->formSource(), *item, "form");
        std::unique_ptr<vcl::Component> module = instanceOf(kind->VCLClass);
        if (!module) {
            result.notes << QStringLiteral("%1: the form class %2 is not registered here; the form is not checked").arg(source, kind->VCLClass);
            continue;
        }
        // Added before the lenient reading, so a form that fails there still gets its strict one.
        forms.push_back({ item, kind->VCLClass, source });
        vcl::ReadOptions lenient;
        lenient.findModule = findModule;
        // Ignores the bad property and lets the reading go on, so the module is as complete as it
        // can be for others to refer to.
        lenient.skipProperty = [](const vcl::StreamError&) { };
        try {
            vcl::readComponent(item->formText(), module.get(), lenient);
            modules.push_back(std::move(module));
        } catch (...) {
            // Reported by the strict reading below.
        }
    }
    for (const Form& f : forms) {
        // A fresh instance, so nothing left by the lenient reading affects the result.
        std::unique_ptr<vcl::Component> form = instanceOf(f.className);
        vcl::ReadOptions strict;
        strict.findModule = findModule;
        // Every property that is wrong, not only the first.
        strict.skipProperty = [&](const vcl::StreamError& e) { result.errors << located(f.source, e.line(), 0, withoutLine(e)); };
        try {
            vcl::readComponent(f.item->formText(), form.get(), strict);
        } catch (const vcl::StreamError& e) {
            result.errors << located(f.source, std::max(1, e.line()), 0, withoutLine(e));
        } catch (const std::exception& e) {
            // Other exceptions carry no line, so only the source is named.
            result.errors << QStringLiteral("%1: %2").arg(f.source, QString::fromUtf8(e.what()));
        }
    }

    // Scripts, in the application's language.
    const std::optional<Variant> stored = app.root().attributeValue(QStringLiteral("Language"));
    const QString language = stored ? stored->toString() : DefaultScript;
    // Has to come before findLanguage(), which looks among the registered languages.
    script::registerBuiltinLanguages();
    if (!script::findLanguage(language)) {
        result.errors << QStringLiteral("the application's script language '%1' is not available here; its scripts are not checked").arg(language);
        return result;
    }
    for (const ItemBuilder* item : items) {
        if (!item->writesScript())
            continue;
        // One scripter per script, so no state passes from one item to the next.
        script::Scripter s;
        s.SetLanguage(language);
        s.setScriptText(item->scriptText());
        int line = 0, column = 0;
        QString message;
        if (!s.CheckSyntaxEx2(line, column, message, false))
            result.errors << located(sourceOf(item->scriptSource(), *item, "script"), std::max(1, line), column, message);
    }
    return result;
}

} // namespace vmo::kx::testing
