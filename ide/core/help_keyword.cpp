/*
 * Picks the help keyword from the active window's field in the context and brings it to one line
 * of limited length. For the inspector it walks up the class chain first, using the functions in
 * ClassFacts.
 */
#include "ide/core/help_keyword.h"

namespace vmo::ide {

namespace {

// If TB descends from TA and both publish Caption, the result is "TA,Caption". Without a
// publishing class or a property, the class name alone is returned.
QString inspectorKeyword(const HelpContext& c, const ClassFacts& facts)
{
    if (c.inspectedClass.isEmpty())
        return QString();
    const QString& prop = c.inspectedProperty;
    QString last;
    if (!prop.isEmpty() && facts.publishes) {
        QString cls = c.inspectedClass;
        // Guard against a registry whose base chain loops.
        for (int depth = 0; depth < 64 && !cls.isEmpty() && facts.publishes(cls, prop); ++depth) {
            // The last class that still publishes the property; the walk ends at the first one
            // that does not.
            last = cls;
            cls = facts.baseOf ? facts.baseOf(cls) : QString();
        }
    }
    if (last.isEmpty())
        return c.inspectedClass;
    return last + QLatin1Char(',') + prop;
}

} // namespace

QString helpKeyword(const HelpContext& c, const ClassFacts& facts)
{
    QString keyword;
    switch (c.active) {
    case ActiveWindow::Editor:
        keyword = c.editorSelection;
        break;
    case ActiveWindow::Inspector:
        keyword = inspectorKeyword(c, facts);
        break;
    case ActiveWindow::Designer:
        keyword = c.designerSelection;
        break;
    case ActiveWindow::MainWindow:
        keyword = c.paletteEntry;
        break;
    case ActiveWindow::Other:
        break;
    }
    keyword.remove(QLatin1Char('\r'));
    keyword.remove(QLatin1Char('\n'));
    return keyword.left(255);
}

} // namespace vmo::ide
