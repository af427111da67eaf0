#pragma once
// Which language the platform's own texts speak (grid menus and hints, the help window's
// messages): the language a form was given with SetResources (0 Russian, 1 Ukrainian,
// 2 English, 3 Hungarian), else the application's (Application.LanguageIndex). A change of
// either reaches the widgets as QEvent::LanguageChange, so shown texts follow at once.

#include <QString>

class QObject;

namespace vmo::vcl {

// The language for texts shown by the object: the form that owns it (walking owners and
// parents) when that form has one, else the application's.
int uiLanguage(const QObject* object = nullptr);

// The text of a language out of four (Russian, Ukrainian, English, Hungarian, UTF-8);
// English for any other index.
QString pickText(const char* const (&texts)[4], int language);

// Tells every window that the application's language changed.
void notifyLanguageChanged();

// The language a form's platform texts speak (-1: the application's). Setting it sends the
// form's widgets QEvent::LanguageChange.
int formLanguage(const QObject* form);
void setFormLanguage(QObject* form, int language);

} // namespace vmo::vcl
