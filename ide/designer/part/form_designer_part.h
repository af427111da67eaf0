#pragma once
// The form designer in VelmoraIDE's main window: designed items open as tabs of the central
// area (ShowDesigner and CloseDesigner of the project model come through the designer
// host), the object inspector ("InspectForm") and the component palette
// ("DCComponentPalette") are tool windows bound to the active designer, the designer
// commands and the about-box designer answer their actions, and the common edit commands
// reach the designer that has the focus. Handlers nobody filled are removed before an item
// is saved.
//
// The debugger makes a designer read-only while its item is attached:
//   formDesignerPart(form)->host()->setDebugLocked(item, true);
// The script editor shows the handlers the designer asks for: host()->eventHandlerRequested.

#include "ide/designer/designer_host.h"
#include "ide/shell/item_listener.h"

#include <QObject>
#include <QPointer>

namespace vmo::ide {

class AlignPalette;
class ObjectInspector;
class PaletteWidget;
class TIDEForm;

class FormDesignerPart : public QObject, public IdeItemListener {
    Q_OBJECT
public:
    explicit FormDesignerPart(TIDEForm& form);
    ~FormDesignerPart() override;

    DesignerHost* host() { return &m_host; }
    ObjectInspector* inspector() const { return m_inspector; }
    PaletteWidget* palette() const { return m_palette; }
    // View > "Палитра выравнивания" (a tool window, hidden until asked for).
    AlignPalette* alignPalette() const { return m_alignPalette; }
    // The designer of the central area's current tab; null when another tab is in front.
    DesignerWidget* currentDesigner() const;

    // IdeItemListener
    void itemSaving(kx::TProjectItem* item) override;
    void itemClosing(kx::TProjectItem* item) override;
    void itemDeleting(kx::TProjectItem* item) override;
    void itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded) override;

private:
    void showDesigner(kx::TProjectItem* item, DesignerWidget* designer);
    void closeTab(DesignerWidget* designer);
    void currentTabChanged();
    void designerCommand(void (DesignerWidget::*command)());
    void aboutBox();
    void installActions();
    void followSelection(DesignerWidget* designer);

    TIDEForm& m_form;
    DesignerHost m_host;
    ObjectInspector* m_inspector;
    PaletteWidget* m_palette;
    AlignPalette* m_alignPalette;
    QMetaObject::Connection m_selection;
};

// Installs the form designer into the main window (once); its part is a child of the form and
// lives exactly as long (nothing else deletes it: the form keeps it as an item listener).
FormDesignerPart* installFormDesigner(TIDEForm& form);
// The installed part, null before.
FormDesignerPart* formDesignerPart(TIDEForm& form);

} // namespace vmo::ide
