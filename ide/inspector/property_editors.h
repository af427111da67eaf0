#pragma once
// The editors of the object inspector's value column: a line for texts and numbers, a list
// for enumerations, Booleans, set members, cursors, shortcuts and component references (the
// last two take typed text too), a list with a colour dialog for colours, a "..." button
// that opens the dialog of a font, string list, collection or picture, and the list or
// dialog of an editor a package registered for the property. Lists commit as soon as a
// choice is made.
// The dialogs edit a copy and write it as one undo step.

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTreeView;

namespace vmo::vcl {
class Collection;
}

namespace vmo::ide {

class ObjectInspector;
class PropertyModel;

class PropertyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PropertyDelegate(ObjectInspector* inspector);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QComboBox* committingList(QComboBox* combo) const;
    ObjectInspector* m_inspector;
};

// The procedure column of the events tab: the procedures that fit, or a new name.
class EventDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class StringsDialog : public QDialog {
    Q_OBJECT
public:
    StringsDialog(const QString& title, const QStringList& lines, QWidget* parent = nullptr);
    QStringList lines() const;
    void setLines(const QStringList& lines);

private:
    QPlainTextEdit* m_edit;
};

// Edits a scratch copy of a collection: items added, deleted, moved, and their properties.
class CollectionDialog : public QDialog {
    Q_OBJECT
public:
    CollectionDialog(const QString& title, vcl::Collection* scratch, PropertyModel* itemProperties, QWidget* parent = nullptr);
    void addItem();
    void deleteItem();
    void moveItem(int delta);
    void selectItem(int row);
    QListWidget* list() const { return m_list; }
    PropertyModel* itemProperties() const { return m_properties; }

private:
    void refresh();
    vcl::Collection* m_scratch;
    PropertyModel* m_properties;
    QListWidget* m_list;
    QTreeView* m_view;
};

// A picture: loaded from a file or cleared.
class ImageDialog : public QDialog {
    Q_OBJECT
public:
    ImageDialog(const QByteArray& current, QWidget* parent = nullptr);
    // Reads an image file; false (and the old picture stays) when it is not one.
    bool loadFile(const QString& fileName);
    void clear();
    QByteArray bytes() const { return m_bytes; }

private:
    void showImage();
    QByteArray m_bytes;
    QLabel* m_preview;
    QLabel* m_error;
};

} // namespace vmo::ide
