#pragma once
// The keyword of context help (F1): taken from the window that is active — the editor's
// selection, the inspector's property (named after the most basic class that publishes it),
// the designer's first selected component, or the palette's selected entry.

#include <QString>

#include <functional>

namespace vmo::ide {

enum class ActiveWindow { Other, Editor, Inspector, Designer, MainWindow };

struct HelpContext {
    ActiveWindow active = ActiveWindow::Other;
    QString editorSelection;     // the editor tab's selected text
    QString inspectedClass;      // the inspector's component class, empty when none
    QString inspectedProperty;   // the inspector's active property
    QString designerSelection;   // the class of the designer's first selected component
    QString paletteEntry;        // the palette's selected entry
};

// What the resolver needs to know of classes.
struct ClassFacts {
    std::function<bool(const QString& cls, const QString& property)> publishes;
    std::function<QString(const QString& cls)> baseOf; // empty at the root
};

// The keyword, line breaks removed and cut to 255 characters; empty when none results (then
// the help context of the active window is shown).
QString helpKeyword(const HelpContext& context, const ClassFacts& classes);

} // namespace vmo::ide
