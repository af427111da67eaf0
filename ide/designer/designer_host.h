#pragma once
// What the development environment's main window uses of the designer: it is the project
// model's designer host (ShowDesigner and CloseDesigner of items come here), keeps the
// designed items in opening order, makes a designer read-only while its item is attached
// to the debugger, switches between form and script (F12), and runs the lite designer of an
// application's about box (stored in the root's "ABOUT" stream). While it lives, a designed
// database takes a relative name from its application's folder.
//
// The main window puts each designer it is given into its central tab area
// (designerShown), takes it out before it goes (designerClosing), binds the inspector and
// the palette to the active designer (activeDesignerChanged) and answers scriptRequested
// and eventHandlerRequested with the script editor.

#include "ide/designer/designer_widget.h"

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace vmo::kx {
class TRootItem;
}
namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

class DesignerHost : public QObject, public kx::ItemDesignerHost {
    Q_OBJECT
public:
    // Installs itself as the project model's designer host; the destructor removes it.
    explicit DesignerHost(QObject* parent = nullptr);
    ~DesignerHost() override;

    // ---- the project model's host ----
    HRESULT showDesigner(kx::TProjectItem& item) override;
    void closeDesigner(kx::TProjectItem& item) override;
    // Item properties dialogs belong to the IDE's dialogs; they are asked when set.
    HRESULT editProps(kx::TProjectItem& item) override;
    kx::ItemDesignerHost* propertiesHost = nullptr;

    // The items whose designer is open, in opening order (DesignedItems).
    std::vector<kx::TProjectItem*> designedItems() const;
    DesignerWidget* designerOf(const kx::TProjectItem* item) const;
    DesignerWidget* activeDesigner() const { return m_active.data(); }
    void setActiveDesigner(DesignerWidget* w);

    // Read-only while the item is attached to the debugger.
    void setDebugLocked(kx::TProjectItem* item, bool on);
    bool debugLocked(const kx::TProjectItem* item) const;

    // The palette's class for the next insertion in the active designer.
    void setInsertClass(const QString& className);

    // F12: from the item's designer to its script, else to its designer.
    void switchFormUnit(kx::TProjectItem* item);

    // The lite designer of the about box (Ctrl+F12 in it stops it).
    HRESULT startAboutDesigner(kx::TRootItem* root);
    // Stores the box into "ABOUT" (unless it could not be read) and closes the designer.
    HRESULT stopAboutDesigner();
    DesignerWidget* aboutDesigner() const { return m_about.data(); }
    kx::TRootItem* aboutRoot() const { return m_aboutRoot.data(); }

    // Before an item is saved: unbinds and removes the handlers nobody filled.
    QStringList removeEmptyHandlers(kx::TProjectItem* item);
    // The item's bindings to procedures its script no longer has are dropped (CodeDesigner::
    // dropStaleBindings); what went.
    QStringList dropStaleBindings(kx::TProjectItem* item);
    // Save as with the loaded state kept: the designer goes with the form to the new item.
    void moveItem(kx::TProjectItem* oldItem, kx::TProjectItem* newItem);

signals:
    void designerShown(vmo::kx::TProjectItem* item, vmo::ide::DesignerWidget* designer);
    void designerClosing(vmo::kx::TProjectItem* item, vmo::ide::DesignerWidget* designer);
    void activeDesignerChanged(vmo::ide::DesignerWidget* designer);
    void scriptRequested(vmo::kx::TProjectItem* item);
    void eventHandlerRequested(vmo::kx::TProjectItem* item, const QString& procedure, const QString& signature);
    void insertDone();
    void aboutDesignerShown(vmo::ide::DesignerWidget* designer);
    void aboutDesignerClosing(vmo::ide::DesignerWidget* designer);

private:
    struct Entry {
        QPointer<kx::TProjectItem> item;
        QPointer<DesignerWidget> widget;
        bool debugLocked = false;
    };
    Entry* find(const kx::TProjectItem* item);
    const Entry* find(const kx::TProjectItem* item) const;
    void wire(DesignerWidget* w);
    void drop(DesignerWidget* w);
    void applyReadOnly(Entry& e);

    std::vector<Entry> m_entries;
    QPointer<DesignerWidget> m_active;
    QPointer<DesignerWidget> m_about;
    QPointer<vcl::Component> m_aboutBox;
    QPointer<kx::TRootItem> m_aboutRoot;
    QString m_insertClass;
};

// The reason a designer shows while its item is attached to the debugger.
QString debugLockReason();

} // namespace vmo::ide
