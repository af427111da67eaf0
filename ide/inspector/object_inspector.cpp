/*
 * Builds the inspector panel and ties its combo box and two grids to one design model. The pointer
 * to that model is kept by the PropertyModel, and designModel() reads it from there. A choice in
 * the combo box selects a component in the design model; a reset of the property model or a change
 * of structure refills the combo box through fillComponents(). openDialog() edits a row's value in
 * a dialog and hands the result back to the PropertyModel. Refusals end in showMessage(), which
 * reports them at once by signal and later in a message box.
 */
#include "ide/inspector/object_inspector.h"

#include "ide/designer/design_model.h"
#include "ide/inspector/event_model.h"
#include "ide/inspector/property_editors.h"
#include "ide/inspector/property_model.h"

#include "platform/base/prompter.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/stream/value_text.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace vmo::ide {

// The widgets, models and delegate made here are children of this widget, so Qt deletes them along
// with it.
ObjectInspector::ObjectInspector(QWidget* parent)
    : QWidget(parent), m_components(new QComboBox(this)), m_tabs(new QTabWidget(this)), m_propertyView(new QTreeView(this)),
      m_eventView(new QTreeView(this)), m_properties(new PropertyModel(this)), m_events(new EventModel(this)), m_delegate(new PropertyDelegate(this))
{
    setObjectName(QStringLiteral("InspectForm"));
    setWindowTitle(tr("Инспектор объектов"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_components);
    for (QTreeView* v : { m_propertyView, m_eventView }) {
        v->setAlternatingRowColors(true);
        v->setUniformRowHeights(true);
        // These triggers include a change of the current cell, so moving to an editable cell is
        // enough to open its editor.
        v->setEditTriggers(QAbstractItemView::AllEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->header()->setSectionResizeMode(QHeaderView::Interactive);
        v->header()->setStretchLastSection(true);
    }
    m_propertyView->setModel(m_properties);
    m_propertyView->setItemDelegate(m_delegate);
    // The name column starts at 130 pixels and the stretched last section takes the rest of the
    // width.
    m_propertyView->header()->resizeSection(0, 130);
    m_eventView->setModel(m_events);
    m_eventView->setItemDelegate(new EventDelegate(this));
    m_eventView->setRootIsDecorated(false);
    m_eventView->header()->resizeSection(0, 130);
    m_tabs->addTab(m_propertyView, tr("Свойства"));
    m_tabs->addTab(m_eventView, tr("События"));
    layout->addWidget(m_tabs, 1);

    connect(m_properties, &PropertyModel::refused, this, &ObjectInspector::showMessage);
    // The refill also moves the combo box to the selection as it stands after the reset.
    connect(m_properties, &QAbstractItemModel::modelReset, this, [this] {
        // Sets and sub-objects open once; the user folds them as wanted.
        fillComponents();
    });
    // activated comes from the user's choice and not from setCurrentIndex(). The entry carries a
    // name and no pointer, so a stale entry leads to a failed lookup instead of a dangling
    // pointer.
    connect(m_components, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        DesignModel* m = designModel();
        if (!m || m_filling)
            return;
        vcl::Component* c = componentByName(m->root(), m_components->itemData(i).toString());
        if (c)
            m->select(c);
    });
    connect(m_eventView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { m_events->editHandler(index); });
    resize(300, 520);
}

void ObjectInspector::setDesigner(DesignModel* model, CodeDesigner* code)
{
    // The old model has to be fetched before setDesignModel(), since designModel() returns the new
    // one from then on. Only the inspector's own connections are cut here.
    if (DesignModel* old = designModel())
        disconnect(old, nullptr, this, nullptr);
    m_properties->setDesignModel(model);
    m_events->setDesigner(model, code);
    if (model) {
        // Put off until the event loop runs, so the component list is not read in the middle of
        // the change that is being announced.
        connect(model, &DesignModel::structureChanged, this, [this] { QTimer::singleShot(0, this, &ObjectInspector::fillComponents); });
    }
    fillComponents();
}

DesignModel* ObjectInspector::designModel() const { return m_properties->designModel(); }

void ObjectInspector::fillComponents()
{
    // Set for the whole refill, so that the handler of the combo box ignores anything it hears
    // while entries are coming and going.
    m_filling = true;
    m_components->clear();
    DesignModel* m = designModel();
    if (m && m->root()) {
        for (vcl::Component* c : m->designComponents())
            m_components->addItem(QStringLiteral("%1: %2").arg(c->name(), c->className()), nameInRoot(m->root(), c));
        const std::vector<vcl::Component*> sel = m->selection();
        // Just one selected component can be shown as current. With none or several the index is
        // -1 and the combo box points at no entry.
        const int i = sel.size() == 1 ? m_components->findData(nameInRoot(m->root(), sel.front())) : -1;
        m_components->setCurrentIndex(i);
        if (sel.size() > 1)
            m_components->setEditText(QString());
    }
    m_filling = false;
}

void ObjectInspector::showEvents(bool on) { m_tabs->setCurrentIndex(on ? 1 : 0); }

void ObjectInspector::showMessage(const QString& message)
{
    if (message.isEmpty())
        return;
    // The last message and the signal are updated on each call with a text, even when the same
    // text is already waiting for the box.
    m_message = message;
    emit refused(message);
    // Told once the edit is over (its editor may still be closing); the refusals of one
    // edit (a font's three members) in one box.
    if (!m_pending.contains(message))
        m_pending << message;
    if (m_pending.size() == 1)
        QTimer::singleShot(0, this, [this] {
            const QString text = m_pending.join(u'\n');
            // Emptied before the box opens, so a refusal that arrives while it is up starts a new
            // list and is not wiped afterwards.
            m_pending.clear();
            Prompter::current().MessageDlg(text, MsgDlgType::mtError, mbOK);
        });
}

// On false, whichever way the dialog ran, the callers in openDialog() return without writing, so
// the old value stays.
bool ObjectInspector::exec(QDialog* d)
{
    if (runDialog)
        return runDialog(d);
    return d->exec() == QDialog::Accepted;
}

QString ObjectInspector::activeProperty() const
{
    const QModelIndex i = m_propertyView->currentIndex();
    if (!i.isValid())
        return QString();
    return i.siblingAtColumn(0).data().toString();
}

QString ObjectInspector::helpKeyword() const
{
    QObject* subject = m_properties->subject();
    if (!subject)
        return QString();
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.classOf(subject);
    if (!cls)
        return QString();
    const QModelIndex current = m_propertyView->currentIndex();
    const QString path = m_properties->pathOf(current);
    // A path with a dot belongs to a sub-object, whose properties cls does not publish itself, so
    // the keyword falls back to the class.
    if (path.isEmpty() || path.contains(u'.'))
        return cls->name;
    const auto published = [&r](const rtti::ClassInfo* c, const QString& name) -> const rtti::PropertyInfo* {
        for (const rtti::PropertyInfo* p : r.publishedProperties(c))
            if (p->name.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        return nullptr;
    };
    const rtti::PropertyInfo* entry = published(cls, path);
    if (!entry)
        return cls->name;
    QString keyword = cls->name;
    // Climbs from the object's class for as long as the very same entry is published, compared by
    // pointer. If TButton and TControl share the entry Caption and TComponent has none, the result
    // is TControl,Caption. A class that declares the property anew has another entry and ends the
    // climb.
    for (const rtti::ClassInfo* c : r.chain(cls)) {
        if (published(c, path) != entry)
            break;
        keyword = c->name;
    }
    return keyword + u',' + entry->name;
}

// True means that the new value was accepted by the model. Cancelling, a row without a property, a
// kind without a dialog and a refused value all give false.
bool ObjectInspector::openDialog(const QModelIndex& index)
{
    DesignModel* m = designModel();
    const EditorKind kind = m_properties->editorKind(index);
    const PropertyRef ref = m_properties->propertyRef(index);
    if (!ref.property)
        return false;
    const QString title = ref.property->name;
    switch (kind) {
    case EditorKind::Lines: {
        StringsDialog d(title, m_properties->storedValue(index).lines, this);
        if (!exec(&d))
            return false;
        StoredValue v;
        v.kind = StoredValue::Lines;
        v.lines = d.lines();
        return m_properties->setStoredValue(index, v);
    }
    case EditorKind::Collection: {
        auto* original = qobject_cast<vcl::Collection*>(vcl::text::objectValue(ref.property->get(ref.holder)));
        if (!original)
            return false;
        // The dialog works on a copy, made by writing the original to text and reading it into a
        // collection of the same item class. Cancelling therefore leaves the original as it was,
        // and a copy that cannot be made opens no dialog.
        vcl::Collection scratch(nullptr, original->itemClass());
        try {
            vcl::readObjFromStream(vcl::writeObjToStream(original), &scratch);
        } catch (const std::exception&) {
            return false;
        }
        // This model serves the scratch items and has no design model; the form receives a single
        // write at the end. It is declared after scratch and before the dialog, so the dialog goes
        // first, then the model, then the items.
        PropertyModel items;
        items.setDesignModel(nullptr);
        CollectionDialog d(title, &scratch, &items, this);
        if (!exec(&d))
            return false;
        items.setObjects({});
        StoredValue v;
        v.kind = StoredValue::CollectionText;
        v.text = vcl::writeObjToStream(&scratch);
        return m_properties->setStoredValue(index, v);
    }
    case EditorKind::Font: {
        auto* font = qobject_cast<vcl::Font*>(vcl::text::objectValue(ref.property->get(ref.holder)));
        if (!font || !m)
            return false;
        QFontDialog d(font->qfont(), this);
        if (!exec(&d))
            return false;
        const QFont f = d.currentFont();
        const QString base = m_properties->pathOf(index);
        // The four flags share one mask: a bold underlined font gives fsBold | fsUnderline, a
        // plain one gives 0.
        int style = 0;
        style |= f.bold() ? vcl::fsBold : 0;
        style |= f.italic() ? vcl::fsItalic : 0;
        style |= f.underline() ? vcl::fsUnderline : 0;
        style |= f.strikeOut() ? vcl::fsStrikeOut : 0;
        // The three writes below form one undo step named after the property's path.
        m->undoStack()->beginMacro(base);
        bool ok = true;
        // pointSize() is -1 for a font measured in pixels; the size the component already has is
        // written then.
        for (const auto& [name, value] : { std::pair { QStringLiteral("Name"), Variant(f.family()) },
                                           std::pair { QStringLiteral("Size"), Variant(f.pointSize() > 0 ? f.pointSize() : font->size()) },
                                           std::pair { QStringLiteral("Style"), Variant(style) } }) {
            StoredValue v;
            v.scalar = value;
            // The write stands left of the &&, so a refused name does not keep size and style from
            // being tried. The result is true only if all three were accepted.
            ok = m_properties->setStoredValue(m_properties->indexOf(base + u'.' + name), v) && ok;
        }
        m->undoStack()->endMacro();
        return ok;
    }
    case EditorKind::Colour: {
        int colour = 0;
        // A value that does not convert to a number leaves colour at 0, and the dialog opens with
        // that.
        try {
            colour = m_properties->storedValue(index).scalar.toInt();
        } catch (...) {
        }
        QColorDialog d(vcl::toQColor(colour), this);
        if (!exec(&d))
            return false;
        StoredValue v;
        v.scalar = Variant(vcl::fromQColor(d.currentColor()));
        return m_properties->setStoredValue(index, v);
    }
    case EditorKind::Dialog: {
        // The registered editor runs its own interface with this widget as parent, so exec() and
        // runDialog play no part in this branch.
        const vcl::PropertyEditor* e = vcl::DesignEditors::instance().propertyEditor(ref.holder, ref.property->name);
        if (!e || !e->edit)
            return false;
        const QString current = m_properties->valueText(index);
        std::optional<QString> edited;
        // Errors raised by the editor are turned into messages here and do not escape into Qt's
        // event handling. The rtti error brings a QString; the text of a standard exception is
        // bytes in the local encoding.
        try {
            edited = e->edit(ref.holder, current, this);
        } catch (const rtti::Error& x) {
            showMessage(x.message());
            return false;
        } catch (const std::exception& x) {
            showMessage(QString::fromLocal8Bit(x.what()));
            return false;
        }
        // No result and an unchanged text both end without a write, so neither adds an undo step.
        if (!edited || *edited == current)
            return false;
        return m_properties->setValueText(index, *edited);
    }
    case EditorKind::Image: {
        // The picture travels as bytes inside the scalar: bytesOf() unpacks them for the dialog
        // and variantOfBytes() packs the result.
        ImageDialog d(vcl::text::bytesOf(m_properties->storedValue(index).scalar), this);
        if (!exec(&d))
            return false;
        StoredValue v;
        v.scalar = vcl::text::variantOfBytes(d.bytes());
        return m_properties->setStoredValue(index, v);
    }
    default: return false;
    }
}

} // namespace vmo::ide
