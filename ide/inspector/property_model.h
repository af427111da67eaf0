#pragma once
// The property tree of the object inspector, built from the class registry's published
// properties of the selected components (those all of them have when several are
// selected). Sub-objects (Font, DataController) and sets open into their members. Every
// value is read and written as text in one place (valueText, setValueText), which the
// editors of the delegate use; writes go through the design model (one undo step each),
// or straight to the objects in direct mode (the collection editor's scratch items).

#include "ide/designer/design_model.h"
#include "ide/designer/design_values.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>
#include <vector>

namespace vmo::ide {

enum class EditorKind {
    None,       // read-only
    Text,       // strings, characters, variants
    Integer,
    Float,
    Boolean,
    Enumeration,
    SetElement, // one member of a set: True or False
    Colour,
    Cursor,
    ShortCut,
    Reference,  // a component of the form or a used module
    Font,       // a sub-object with a dialog
    Lines,      // a string list: dialog
    Collection, // dialog
    Image,      // binary data of a picture: dialog
    SubObject,  // members only
    ValueList,  // a package's editor: its values to choose from, or a typed value
    Dialog,     // a package's editor: its dialog, or a typed value
};

class PropertyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit PropertyModel(QObject* parent = nullptr);
    ~PropertyModel() override;

    // Shows the selection of a design model; follows it until set again.
    void setDesignModel(DesignModel* model);
    DesignModel* designModel() const { return m_design.data(); }
    // Direct mode: the objects' own properties, written without undo (scratch objects).
    void setObjects(const std::vector<QObject*>& objects);
    // Builds the rows again from the selection (after the structure changed).
    void rebuild();
    // Re-reads the values (after a change).
    void refresh();

    // ---- by path ("Caption", "Font.Style", "Font.Style.fsBold") ----
    QModelIndex indexOf(const QString& path) const;
    QString pathOf(const QModelIndex& index) const;
    EditorKind editorKind(const QModelIndex& index) const;
    QString valueText(const QModelIndex& index) const;
    // Converts and writes; false with lastError() when refused.
    bool setValueText(const QModelIndex& index, const QString& text);
    bool setStoredValue(const QModelIndex& index, const StoredValue& value);
    StoredValue storedValue(const QModelIndex& index) const;
    QString lastError() const { return m_error; }
    // The choices of a list editor (enumeration names, colours, components that fit, a
    // package editor's values; when those cannot be had, none and the reason refused).
    QStringList choices(const QModelIndex& index) const;
    // The property's entry and the object that holds it (of the first selected object).
    PropertyRef propertyRef(const QModelIndex& index) const;
    // The first selected object.
    QObject* subject() const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void refused(const QString& message);

private:
    struct Node;
    void build(Node* parent, QObject* sample, const QString& prefix, int depth);
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node, int column = 0) const;
    std::vector<QObject*> targets() const;
    bool write(Node* node, const StoredValue& value);

    QPointer<DesignModel> m_design;
    std::vector<QPointer<QObject>> m_direct;
    std::unique_ptr<Node> m_root;
    QString m_error;
};

} // namespace vmo::ide
