// The administrator in the main window: its tool window and the main window's command that
// shows it.

#include "ide/admin/app_designer.h"
#include "ide/shell/ide_form.h"

#include <QDockWidget>

namespace vmo::ide {

TAppDesigner* installAdministrator(TIDEForm& form)
{
    auto* admin = new TAppDesigner(form);
    form.toolWindows().add(QStringLiteral("AppDesigner"),
        QT_TRANSLATE_NOOP("IdeToolWindows", "Администратор проекта"), admin,
        { Qt::LeftDockWidgetArea, QString(), true });
    form.setActionHandler(QStringLiteral("ViewAdm"), [&form] { form.toolWindows().showDockable(QStringLiteral("AppDesigner")); });
    return admin;
}

} // namespace vmo::ide
