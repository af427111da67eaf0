#pragma once
// The object inspector: the components of the designed form in a list, and the selected
// ones' properties and events in two tabs. It follows the selection of the design model it
// is bound to; edits go through the model (one undo step each). A value the component
// refuses is refused with the component's message in an error box, and the old value stays.

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QDialog;
class QModelIndex;
class QTabWidget;
class QTreeView;

namespace vmo::ide {

class CodeDesigner;
class DesignModel;
class EventModel;
class PropertyDelegate;
class PropertyModel;

class ObjectInspector : public QWidget {
    Q_OBJECT
public:
    explicit ObjectInspector(QWidget* parent = nullptr);

    // The designer to follow; null leaves the inspector empty.
    void setDesigner(DesignModel* model, CodeDesigner* code);
    DesignModel* designModel() const;

    PropertyModel* properties() const { return m_properties; }
    EventModel* events() const { return m_events; }
    QTreeView* propertyView() const { return m_propertyView; }
    QTreeView* eventView() const { return m_eventView; }
    PropertyDelegate* delegate() const { return m_delegate; }
    QComboBox* componentList() const { return m_components; }
    void showEvents(bool on);
    // The last refusal shown.
    QString message() const { return m_message; }

    // The property under the cursor of the properties tab ("Font.Style" → "Style").
    QString activeProperty() const;
    // The help keyword: the most basic class that publishes the active property (the same
    // entry), a comma and the property; the class name without an active property.
    QString helpKeyword() const;

    // Opens the dialog of a font, colour, string list, collection or picture row, or the
    // dialog a package registered for the property.
    bool openDialog(const QModelIndex& index);
    // How dialogs run (tests fill them without a modal loop); true when accepted.
    std::function<bool(QDialog*)> runDialog;

signals:
    void refused(const QString& message);

private:
    void fillComponents();
    void showMessage(const QString& message);
    bool exec(QDialog* d);

    QComboBox* m_components;
    QTabWidget* m_tabs;
    QTreeView* m_propertyView;
    QTreeView* m_eventView;
    PropertyModel* m_properties;
    EventModel* m_events;
    PropertyDelegate* m_delegate;
    QString m_message;
    QStringList m_pending; // refusals not yet shown
    bool m_filling = false;
};

} // namespace vmo::ide
