/*
 * Supplies the in-place editors of the property and event grids, and the dialogs for values that
 * do not fit a cell. A delegate creates an editor, fills it from the model's text and writes the
 * text back if it has changed. Editors with a button call ObjectInspector::openDialog() instead,
 * and that call stores the result itself. StringsDialog and ImageDialog hold their own copy of the
 * value, and CollectionDialog edits the scratch collection it is given, so the caller decides
 * after acceptance what reaches the design.
 */
#include "ide/inspector/property_editors.h"

#include "ide/inspector/event_model.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_model.h"

#include "platform/vcl/persistent.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// A value shown as text with a "..." button (and, for colours, a list beside it).
class ButtonEditor : public QWidget {
public:
    // Takes over main, which may come without a parent: setParent() makes this widget its owner.
    // The delegate later reaches through main() to read and write the value.
    ButtonEditor(QWidget* parent, QWidget* main, std::function<void()> onButton) : QWidget(parent), m_main(main)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        main->setParent(this);
        layout->addWidget(main, 1);
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("DialogButton"));
        b->setText(QStringLiteral("..."));
        b->setFixedWidth(22);
        layout->addWidget(b);
        connect(b, &QToolButton::clicked, this, std::move(onButton));
        // The view gives focus to the outer widget; the proxy passes it on, so that typing lands
        // in the text field at once.
        setFocusProxy(main);
    }
    QWidget* main() const { return m_main; }

private:
    QWidget* m_main;
};

QDialogButtonBox* okCancel(QDialog* d)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    // Only Cancel gets a text of its own. A free function has no tr(), so the translation context
    // is named in the call.
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("vmo::ide::PropertyEditors", "Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

// With editable off the user can only pick from the choices; with it on the choices are
// suggestions and other text can be typed.
QComboBox* listEditor(QWidget* parent, const QStringList& choices, bool editable)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->addItems(choices);
    combo->setMaxVisibleItems(16);
    return combo;
}

} // namespace

PropertyDelegate::PropertyDelegate(ObjectInspector* inspector) : QStyledItemDelegate(inspector), m_inspector(inspector) { }

QWidget* PropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // An index from another kind of model gets no editor at all.
    const auto* model = qobject_cast<const PropertyModel*>(index.model());
    if (!model)
        return nullptr;
    const QStringList choices = model->choices(index);
    // The button may be clicked long after this call, and a plain index must not be kept that
    // long. The persistent one follows its row if rows are inserted or removed.
    QPersistentModelIndex keep(index);
    ObjectInspector* inspector = m_inspector;
    switch (model->editorKind(index)) {
    case EditorKind::Text:
    case EditorKind::Integer:
    case EditorKind::Float: return new QLineEdit(parent);
    case EditorKind::Boolean:
    case EditorKind::Enumeration:
    case EditorKind::SetElement:
    case EditorKind::Cursor: return committingList(listEditor(parent, choices, false));
    // Not a committing list: a picked shortcut stays in the editor, where it can still be changed,
    // until the edit ends.
    case EditorKind::ShortCut: return listEditor(parent, choices, true);
    // A package's values, or a name typed in; a component of this form or, as
    // "Item.Component", of another loaded item of the application, or one typed in.
    case EditorKind::Reference:
    case EditorKind::ValueList: return committingList(listEditor(parent, choices, true));
    case EditorKind::Dialog: return new ButtonEditor(parent, new QLineEdit, [inspector, keep] { inspector->openDialog(keep); });
    case EditorKind::Colour: {
        // Made without a parent because ButtonEditor adopts it. A choice does not commit here:
        // commitData would name the inner combo box, while the view knows the outer widget as its
        // editor.
        QComboBox* combo = listEditor(nullptr, choices, true);
        return new ButtonEditor(parent, combo, [inspector, keep] { inspector->openDialog(keep); });
    }
    case EditorKind::Font:
    case EditorKind::Lines:
    case EditorKind::Collection:
    case EditorKind::Image: {
        // The label only shows the value, so such a row can be changed through the button alone.
        auto* label = new QLabel;
        label->setText(model->valueText(index));
        return new ButtonEditor(parent, label, [inspector, keep] { inspector->openDialog(keep); });
    }
    case EditorKind::None:
    case EditorKind::SubObject: break;
    }
    return nullptr;
}

QComboBox* PropertyDelegate::committingList(QComboBox* combo) const
{
    // A choice is a commit.
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo] {
        // Commit comes before close, because closing makes the view let go of the editor whose
        // text is still to be read. The casts are needed since the signals are not const and
        // editors are created in const methods.
        emit const_cast<PropertyDelegate*>(this)->commitData(combo);
        emit const_cast<PropertyDelegate*>(this)->closeEditor(combo);
    });
    return combo;
}

void PropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PropertyModel*>(index.model());
    const QString text = model ? model->valueText(index) : QString();
    QWidget* w = editor;
    // For a button editor the value lives in the inner widget, so that one is looked at below.
    if (auto* b = dynamic_cast<ButtonEditor*>(editor))
        w = b->main();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Compares the whole text without regard to case, so clred finds an entry clRed. Without a
        // match an editable list shows the text as it is, and a fixed list stays on the entry it
        // had.
        const int i = combo->findText(text, Qt::MatchFixedString);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (combo->isEditable())
            combo->setEditText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
}

void PropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QWidget* w = editor;
    if (auto* b = dynamic_cast<ButtonEditor*>(editor))
        w = b->main();
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(w))
        text = line->text();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        text = combo->currentText();
    else
        return; // the dialog wrote already
    // Opening a cell and leaving it unchanged writes nothing, so it adds no undo step.
    const auto* pm = qobject_cast<const PropertyModel*>(model);
    if (pm && pm->valueText(index) == text)
        return;
    model->setData(index, text, Qt::EditRole);
}

void PropertyDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The editor covers the whole cell, which leaves room for the button at its right edge.
    editor->setGeometry(option.rect);
}

QWidget* EventDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const EventModel*>(index.model());
    // The list is editable, so a procedure name that is not among the choices can be typed in.
    QComboBox* combo = listEditor(parent, model ? model->choices(index) : QStringList(), true);
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo] {
        emit const_cast<EventDelegate*>(this)->commitData(combo);
        emit const_cast<EventDelegate*>(this)->closeEditor(combo);
    });
    return combo;
}

void EventDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Sets the text directly and does not search the list, so a bound procedure that is missing
    // from the choices is still shown.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setEditText(index.data(Qt::EditRole).toString());
}

void EventDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The comparison is exact, so a change of case alone is written too. Clearing the text passes
    // an empty name on, which unbinds the event.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        if (combo->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, combo->currentText(), Qt::EditRole);
}

// ---- string list ----

StringsDialog::StringsDialog(const QString& title, const QStringList& lines, QWidget* parent) : QDialog(parent), m_edit(new QPlainTextEdit(this))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_edit->setPlainText(lines.join(u'\n'));
    layout->addWidget(m_edit, 1);
    layout->addWidget(okCancel(this));
    resize(420, 320);
}

QStringList StringsDialog::lines() const
{
    // Splitting an empty text would give one empty line, so it is answered with an empty list
    // first. A final line break counts: a text of one line and a break gives two lines, the second
    // empty.
    QString text = m_edit->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void StringsDialog::setLines(const QStringList& lines) { m_edit->setPlainText(lines.join(u'\n')); }

// ---- collection ----

CollectionDialog::CollectionDialog(const QString& title, vcl::Collection* scratch, PropertyModel* itemProperties, QWidget* parent)
    : QDialog(parent), m_scratch(scratch), m_properties(itemProperties), m_list(new QListWidget(this)), m_view(new QTreeView(this))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    // The four buttons differ only in caption and action. The connection keeps its own copy of the
    // function, so the table may end with the constructor.
    const struct {
        QString text;
        std::function<void()> fn;
    } commands[] = {
        { tr("Добавить"), [this] { addItem(); } },
        { tr("Удалить"), [this] { deleteItem(); } },
        { tr("Вверх"), [this] { moveItem(-1); } },
        { tr("Вниз"), [this] { moveItem(1); } },
    };
    for (const auto& c : commands) {
        auto* b = new QPushButton(c.text, this);
        connect(b, &QPushButton::clicked, this, c.fn);
        buttons->addWidget(b);
    }
    left->addLayout(buttons);
    row->addLayout(left, 1);
    m_view->setModel(m_properties);
    // PropertyDelegate would not do here: its buttons open dialogs through the inspector, which
    // looks rows up in its own model and not in this one.
    m_view->setItemDelegate(new QStyledItemDelegate(m_view));
    m_view->header()->setSectionResizeMode(QHeaderView::Stretch);
    row->addWidget(m_view, 1);
    layout->addLayout(row, 1);
    layout->addWidget(okCancel(this));
    // Connected before refresh(), so the row chosen there already fills the property view.
    connect(m_list, &QListWidget::currentRowChanged, this, &CollectionDialog::selectItem);
    resize(560, 360);
    refresh();
}

void CollectionDialog::refresh()
{
    // Read before clear(), which drops the current row.
    const int row = m_list->currentRow();
    m_list->clear();
    for (int i = 0; i < m_scratch->count(); ++i)
        m_list->addItem(QStringLiteral("%1 - %2").arg(i).arg(m_scratch->item(i)->displayName()));
    // clamp() needs an upper bound of at least 0, hence the test for items. After the last of
    // three is deleted, row 2 becomes row 1; with no current row, -1 becomes 0 and the first item
    // is chosen.
    if (m_scratch->count() > 0)
        m_list->setCurrentRow(std::clamp(row, 0, m_scratch->count() - 1));
    else
        m_properties->setObjects({});
}

void CollectionDialog::selectItem(int row)
{
    // Row -1 means that nothing is current, and it empties the property view just as a row past
    // the end does.
    if (row < 0 || row >= m_scratch->count())
        m_properties->setObjects({});
    else
        m_properties->setObjects({ m_scratch->item(row) });
    // New objects leave the tree folded, so it is opened again after each change of row.
    m_view->expandAll();
}

void CollectionDialog::addItem()
{
    m_scratch->add();
    refresh();
    // refresh() returns to the row that was current before, so the new item at the end has to be
    // chosen explicitly.
    m_list->setCurrentRow(m_scratch->count() - 1);
}

void CollectionDialog::deleteItem()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_scratch->count())
        return;
    // The property model lets go of the item before the collection removes it; in the other order
    // it would still refer to an item that is gone.
    m_properties->setObjects({});
    m_scratch->remove(row);
    refresh();
}

void CollectionDialog::moveItem(int delta)
{
    const int row = m_list->currentRow(), to = row + delta;
    // Row 0 moved up gives -1 and is turned down, as is the last row moved down. The test of row
    // itself is needed too: with nothing current, moving down would give 0 and pass the others.
    if (row < 0 || to < 0 || to >= m_scratch->count())
        return;
    m_scratch->item(row)->setIndex(to);
    refresh();
    // refresh() stays on the old position, so the choice is moved along with the item. Repeated
    // clicks then carry the same item further.
    m_list->setCurrentRow(to);
}

// ---- picture ----

ImageDialog::ImageDialog(const QByteArray& current, QWidget* parent) : QDialog(parent), m_bytes(current), m_preview(new QLabel(this)), m_error(new QLabel(this))
{
    setWindowTitle(tr("Изображение"));
    auto* layout = new QVBoxLayout(this);
    // This size is also the frame that showImage() scales pictures into.
    m_preview->setMinimumSize(240, 180);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_preview, 1);
    m_error->setStyleSheet(QStringLiteral("color: #a01010;"));
    layout->addWidget(m_error);
    auto* row = new QHBoxLayout;
    auto* load = new QPushButton(tr("Загрузить..."), this);
    auto* clearButton = new QPushButton(tr("Очистить"), this);
    row->addWidget(load);
    row->addWidget(clearButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
    connect(load, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Загрузить изображение"), QString(),
                                                          tr("Изображения (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)"));
        if (!file.isEmpty())
            loadFile(file);
    });
    connect(clearButton, &QPushButton::clicked, this, &ImageDialog::clear);
    showImage();
}

bool ImageDialog::loadFile(const QString& fileName)
{
    QFile f(fileName);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // A file that cannot be opened leaves bytes empty and so fails like one that holds no picture.
    // The picture held before is kept in both cases.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        m_error->setText(tr("«%1» не является изображением").arg(fileName));
        return false;
    }
    m_error->clear();
    // The file's bytes are kept as read; decoding serves only the test and the preview, so the
    // format and quality do not change.
    m_bytes = bytes;
    showImage();
    return true;
}

void ImageDialog::clear()
{
    // Empty bytes decode to a null image, so showImage() falls back to the placeholder text.
    m_bytes.clear();
    showImage();
}

void ImageDialog::showImage()
{
    // The preview keeps the proportions within 240 by 180: a picture of 480 by 180 is shown as 240
    // by 90, and a smaller one is enlarged. Bytes that do not decode show the placeholder but stay
    // in m_bytes.
    const QImage image = QImage::fromData(m_bytes);
    if (image.isNull())
        m_preview->setText(tr("(нет изображения)"));
    else
        m_preview->setPixmap(QPixmap::fromImage(image.scaled(m_preview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace vmo::ide
