/*
 * Finds the language an object's texts should use and tells widgets when it changes. A lookup
 * climbs from the object to a form with its own language and otherwise takes the prompter's.
 * Setting a form's language stores it as a property and sends that form's widget a LanguageChange
 * event.
 */
#include "platform/vcl/ui_language.h"

#include "platform/vcl/form.h"

#include "platform/base/prompter.h"

#include <QApplication>
#include <QWidget>

namespace vmo::vcl {

int uiLanguage(const QObject* object)
{
    // Components reach their form through their owners, other objects through their parents.
    for (const QObject* o = object; o;) {
        if (const auto* form = qobject_cast<const Form*>(o); form && formLanguage(form) >= 0)
            return formLanguage(form);
        const auto* c = qobject_cast<const Component*>(o);
        o = c && c->owner() ? c->owner() : o->parent();
    }
    return Prompter::language();
}

QString pickText(const char* const (&texts)[4], int language)
{
    // Out-of-range languages take entry 2, so -1 and 4 both give texts[2].
    return QString::fromUtf8(texts[language >= 0 && language < 4 ? language : 2]);
}

void notifyLanguageChanged()
{
    // Listing top-level widgets needs a QApplication, which a console program may not have.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
}

namespace {
const char* const LanguageProperty = "vmoLanguage";
}

int formLanguage(const QObject* form)
{
    const QVariant v = form ? form->property(LanguageProperty) : QVariant();
    // -1 means no language of its own, so uiLanguage() climbs past the form.
    return v.isValid() ? v.toInt() : -1;
}

void setFormLanguage(QObject* form, int language)
{
    auto* f = qobject_cast<Form*>(form);
    if (!f || formLanguage(f) == language)
        return;
    f->setProperty(LanguageProperty, language);
    if (QWidget* w = f->widget()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
}

} // namespace vmo::vcl
