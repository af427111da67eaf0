#pragma once
// The designer of one form or data module, as the IDE shows it in a tab: the design
// surface over the model, the link to the item's script, a banner for a read-only form and a
// line for refused commands. It answers the IDE's common edit commands (copy, cut, paste,
// delete, select all, undo, redo) and the nine designer commands.
//
// Signals: selectionChanged (the inspector follows), modified (the item becomes modified),
// eventHandlerRequested (the script editor shows or makes the procedure).

#include "ide/designer/design_surface.h"

#include "framework/project/project_item.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QMenu;

namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

class CodeDesigner;
class DesignModel;

class DesignerWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool lite = false;      // the about box: no palette, no icons, no captions, no hints
        bool readOnly = false;
        QString readOnlyReason;
    };

    // root: the item's form or data module (in the design state); item may be null (the
    // about box, tests).
    DesignerWidget(vcl::Component* root, kx::TProjectItem* item, const Options& options, QWidget* parent = nullptr);
    ~DesignerWidget() override;

    DesignModel* model() const { return m_model; }
    DesignSurface* surface() const { return m_surface; }
    CodeDesigner* code() const { return m_code; }
    kx::TProjectItem* item() const { return m_item.data(); }
    vcl::Component* root() const;
    bool lite() const { return m_lite; }

    // The item the form now belongs to (save as with the loaded state kept).
    void setItem(kx::TProjectItem* item);
    // Read-only while the item is attached to the debugger, or for a form that cannot be read.
    void setReadOnly(bool on, const QString& reason = QString());
    void setInsertClass(const QString& className);
    // The help keyword: the class of the first selected component.
    QString helpKeyword() const;

    // ---- common edit commands ----
    bool canCopy() const;
    bool canPaste() const;
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void selectAll();
    void undo();
    void redo();

    // ---- designer commands ----
    void alignToGrid();
    void bringToFront();
    void sendToBack();
    void alignDialog();
    void sizeDialog();
    void scaleDialog();
    void tabOrderDialog();
    void creationOrderDialog();
    void toggleLock();
    // The menu designer for a main or popup menu.
    void menuDesigner(vcl::Component* menu);
    // The action-list editor of an action list (its double click and menu entry).
    void actionListEditor(vcl::Component* list);
    // Double click on a component: its default event's handler.
    void editDefaultEvent(vcl::Component* c);
    // The actions packages registered for the current component's class, added to a menu
    // (the context menu starts with them).
    void addComponentActions(QMenu& menu);

    // How dialogs run (tests answer them without a modal loop); true when accepted.
    std::function<bool(QDialog*)> runDialog;

signals:
    void selectionChanged();
    void modified();
    void eventHandlerRequested(vmo::kx::TProjectItem* item, const QString& procedure, const QString& signature);
    void insertDone();
    void refused(const QString& reason);
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& globalPos);
    void showRefusal(const QString& reason);
    bool exec(QDialog* d);

    QPointer<kx::TProjectItem> m_item;
    QMetaObject::Connection m_itemChanged;
    DesignModel* m_model;
    DesignSurface* m_surface;
    CodeDesigner* m_code;
    QLabel* m_banner;
    QLabel* m_status;
    bool m_lite;
};

// The MIME type of component text on the clipboard.
QString componentTextMime();

} // namespace vmo::ide
