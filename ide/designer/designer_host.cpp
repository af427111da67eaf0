/*
 * Tracks which project items have an open form designer and decides which one is active, read-only
 * or going away. Opening an item builds a DesignerWidget around its form and records it in
 * m_entries. The entry leaves through closeDesigner, which deletes the widget at once, or through
 * drop, when the form is destroyed under it; both announce the closing before the widget is
 * deleted. The about box runs beside this list with pointers of its own, but shares the active
 * designer.
 */
#include "ide/designer/designer_host.h"

#include "ide/designer/code_designer.h"
#include "ide/designer/design_model.h"
#include "ide/designer/designer_widget.h"

#include "framework/project/component_streams.h"
#include "framework/project/item_factory.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/run/about_box.h"

#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"

#include <QCoreApplication>

namespace vmo::ide {

namespace {

// Depth-first search of the item and its children for the one whose VCLObject is form; null when
// the subtree has none.
kx::TProjectItem* itemOfForm(kx::TProjectItem* item, const vcl::Component* form)
{
    if (item->VCLObject == form)
        return item;
    for (const auto& c : item->Children())
        if (kx::TProjectItem* found = itemOfForm(c.get(), form))
            return found;
    return nullptr;
}

// The folder of the application whose designed form or data module holds the component:
// what a relative name means there (the loader runs an application in its folder).
QString applicationFolderOf(const vcl::Component* component)
{
    // The owner chain ends at the outermost component, which is what items keep in VCLObject. A
    // database on a form of the second project walks up to that form and gets that project's
    // folder.
    const vcl::Component* top = component;
    while (top->owner())
        top = top->owner();
    for (int i = 0; i < kx::Projects().count(); ++i)
        if (kx::TRootItem* root = kx::Projects().at(i); itemOfForm(root, top))
            return root->FilePath();
    return QString();
}

} // namespace

QString debugLockReason()
{
    return QCoreApplication::translate("vmo::ide::DesignerHost", "элемент подключён к отладчику");
}

DesignerHost::DesignerHost(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<DesignerWidget*>();
    qRegisterMetaType<kx::TProjectItem*>();
    kx::setItemDesignerHost(this);
    db::Database::setDesignFolder([](const db::Database* database) { return applicationFolderOf(database); });
}

DesignerHost::~DesignerHost()
{
    // Both registrations are cleared only while this host is still the current one, so a host
    // installed later keeps its own.
    if (kx::itemDesignerHost() == this) {
        kx::setItemDesignerHost(nullptr);
        db::Database::setDesignFolder(nullptr);
    }
    if (m_about)
        stopAboutDesigner();
    // Deleting a widget does not change m_entries, because drop hangs on the form's destruction
    // and not on the widget's. A widget already gone is a null pointer here.
    for (Entry& e : m_entries)
        delete e.widget.data();
}

DesignerHost::Entry* DesignerHost::find(const kx::TProjectItem* item)
{
    for (Entry& e : m_entries)
        if (e.item == item)
            return &e;
    return nullptr;
}

const DesignerHost::Entry* DesignerHost::find(const kx::TProjectItem* item) const
{
    for (const Entry& e : m_entries)
        if (e.item == item)
            return &e;
    return nullptr;
}

std::vector<kx::TProjectItem*> DesignerHost::designedItems() const
{
    std::vector<kx::TProjectItem*> out;
    for (const Entry& e : m_entries)
        if (e.item && e.widget)
            out.push_back(e.item.data());
    return out;
}

DesignerWidget* DesignerHost::designerOf(const kx::TProjectItem* item) const
{
    const Entry* e = find(item);
    return e ? e->widget.data() : nullptr;
}

void DesignerHost::wire(DesignerWidget* w)
{
    connect(w, &DesignerWidget::activated, this, [this, w] { setActiveDesigner(w); });
    connect(w, &DesignerWidget::eventHandlerRequested, this, &DesignerHost::eventHandlerRequested);
    connect(w, &DesignerWidget::insertDone, this, &DesignerHost::insertDone);
}

void DesignerHost::applyReadOnly(Entry& e)
{
    if (!e.widget || !e.item)
        return;
    // An unreadable form is tested first: it stays read-only whatever the debugger state is, since
    // there is no form object to edit.
    if (!e.item->VCLObject && !e.item->FormError.isEmpty()) {
        e.widget->setReadOnly(true, tr("форму не удалось прочитать (%1); она сохраняется как есть").arg(e.item->FormError));
        return;
    }
    // Two independent sources can lock. With debugLocked false and DebugLockCount 1 the designer
    // stays locked, so setDebugLocked(item, false) alone does not open it.
    const bool locked = e.debugLocked || e.item->DebugLockCount > 0;
    e.widget->setReadOnly(locked, locked ? debugLockReason() : QString());
}

HRESULT DesignerHost::showDesigner(kx::TProjectItem& item)
{
    if (Entry* e = find(&item); e && e->widget) {
        applyReadOnly(*e);
        item.State = kx::isDesigning;
        emit designerShown(&item, e->widget);
        setActiveDesigner(e->widget);
        return S_OK;
    }
    vcl::Component* root = item.VCLObject.data();
    const bool kindHasForm = item.Factory && hasContent(item.Factory->Contents, kx::icVisual);
    // An item without a form object is accepted only when its kind has a visual form and reading
    // it failed. It then gets a designer with a null root, which applyReadOnly locks with the read
    // error as the reason.
    if (!root && !(kindHasForm && !item.FormError.isEmpty()))
        return E_UNEXPECTED;
    DesignerWidget::Options options;
    auto* w = new DesignerWidget(root, &item, options);
    w->setInsertClass(m_insertClass);
    // find returns the first match, so a leftover entry of this item whose widget has died would
    // hide the new one.
    std::erase_if(m_entries, [](const Entry& x) { return !x.item || !x.widget; });
    m_entries.push_back(Entry { &item, w, false });
    applyReadOnly(m_entries.back());
    wire(w);
    // The form goes with its item (unloading, deleting): its designer with it.
    if (root)
        connect(root, &QObject::destroyed, w, [this, w] { drop(w); });
    item.State = kx::isDesigning;
    emit designerShown(&item, w);
    setActiveDesigner(w);
    return S_OK;
}

// Reached from the root's destroyed signal, hence deleteLater instead of delete. The item may be
// gone already, so designerClosing can carry a null item. The loop must end after erase, which
// invalidates the iterator.
void DesignerHost::drop(DesignerWidget* w)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->widget == w) {
            kx::TProjectItem* item = it->item.data();
            m_entries.erase(it);
            emit designerClosing(item, w);
            if (m_active == w)
                setActiveDesigner(nullptr);
            w->deleteLater();
            return;
        }
}

void DesignerHost::closeDesigner(kx::TProjectItem& item)
{
    Entry* e = find(&item);
    if (!e || !e->widget)
        return;
    // Copied out because erasing the entry leaves e dangling. The entry goes before the signal, so
    // a listener asking designerOf for this item already gets null.
    DesignerWidget* w = e->widget;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->widget == w) {
            m_entries.erase(it);
            break;
        }
    emit designerClosing(&item, w);
    if (m_active == w)
        setActiveDesigner(nullptr);
    // The surface gives the form back now, before the item frees it.
    delete w;
    // Another state, such as isEditing after switchFormUnit, is left as it is.
    if (item.State == kx::isDesigning)
        item.State = kx::isNone;
}

HRESULT DesignerHost::editProps(kx::TProjectItem& item) { return propertiesHost ? propertiesHost->editProps(item) : E_NOTIMPL; }

void DesignerHost::setActiveDesigner(DesignerWidget* w)
{
    if (m_active == w)
        return;
    m_active = w;
    if (w) {
        // The palette choice is kept by the host, so a designer becoming active takes the class
        // even if it was chosen while another was active.
        w->setInsertClass(m_insertClass);
        if (kx::TProjectItem* item = w->item())
            item->State = kx::isDesigning;
    }
    emit activeDesignerChanged(w);
}

void DesignerHost::setDebugLocked(kx::TProjectItem* item, bool on)
{
    Entry* e = find(item);
    if (!e)
        return;
    e->debugLocked = on;
    applyReadOnly(*e);
}

bool DesignerHost::debugLocked(const kx::TProjectItem* item) const
{
    const Entry* e = find(item);
    return e && (e->debugLocked || (e->item && e->item->DebugLockCount > 0));
}

void DesignerHost::setInsertClass(const QString& className)
{
    m_insertClass = className;
    if (m_active)
        m_active->setInsertClass(className);
}

void DesignerHost::switchFormUnit(kx::TProjectItem* item)
{
    if (!item || item->State == kx::isRunning)
        return;
    // A designing item without a script falls through and its designer is shown again. An item in
    // the isEditing state also goes on to ShowDesigner, even when its form could not be read.
    if (item->State == kx::isDesigning && item->hasScript()) {
        item->State = kx::isEditing;
        emit scriptRequested(item);
        return;
    }
    if (item->hasForm() || !item->FormError.isEmpty())
        item->ShowDesigner();
}

HRESULT DesignerHost::startAboutDesigner(kx::TRootItem* root)
{
    if (!root)
        return E_POINTER;
    // One about designer exists at a time: a second call shows the running one again and loads
    // nothing.
    if (m_about) {
        emit aboutDesignerShown(m_about);
        return S_OK;
    }
    auto* box = new kx::TAboutBox(nullptr);
    box->setDesigning(true);
    QString error;
    const HRESULT hr = kx::LoadComponent(root, QStringLiteral("ABOUT"), box, &error);
    DesignerWidget::Options options;
    options.lite = true;
    // A failed load still opens the designer, but read-only. stopAboutDesigner checks that state
    // and skips the save, so the box as it was left by the failed load does not overwrite the
    // stored stream.
    if (Failed(hr)) {
        options.readOnly = true;
        options.readOnlyReason = tr("окно «О программе» не удалось прочитать (%1); оно сохраняется как есть").arg(error);
    }
    m_aboutBox = box;
    m_aboutRoot = root;
    m_about = new DesignerWidget(box, nullptr, options);
    connect(m_about, &DesignerWidget::activated, this, [this] { setActiveDesigner(m_about); });
    connect(m_about->surface(), &DesignSurface::stopRequested, this, [this] { stopAboutDesigner(); });
    emit aboutDesignerShown(m_about);
    setActiveDesigner(m_about);
    return S_OK;
}

// The order matters: the box is saved while it is alive, listeners let go of the widget before it
// is deleted, and the widget goes before the box it displays. A failed save is returned, but the
// designer closes all the same.
HRESULT DesignerHost::stopAboutDesigner()
{
    if (!m_about)
        return S_FALSE;
    HRESULT hr = S_OK;
    DesignerWidget* w = m_about;
    if (m_aboutRoot && m_aboutBox && !w->model()->readOnly())
        hr = kx::SaveComponent(m_aboutRoot, QStringLiteral("ABOUT"), m_aboutBox);
    emit aboutDesignerClosing(w);
    if (m_active == w)
        setActiveDesigner(nullptr);
    m_about = nullptr;
    delete w;
    delete m_aboutBox.data();
    m_aboutRoot = nullptr;
    return hr;
}

void DesignerHost::moveItem(kx::TProjectItem* oldItem, kx::TProjectItem* newItem)
{
    Entry* e = find(oldItem);
    if (!e || !e->widget || !newItem)
        return;
    // The entry keeps its place in the opening order and its debugLocked flag. setItem rebinds
    // model and script, then the read-only state is computed from the new item's own error and
    // lock count.
    e->item = newItem;
    e->widget->setItem(newItem);
    applyReadOnly(*e);
}

QStringList DesignerHost::removeEmptyHandlers(kx::TProjectItem* item)
{
    if (!item || !item->VCLObject || !item->Designer || !item->hasScript())
        return {};
    if (DesignerWidget* w = designerOf(item))
        return w->code()->removeEmptyHandlers(item->VCLObject);
    // With no designer open, a temporary CodeDesigner on the item's scripter does the same work
    // without building a widget.
    CodeDesigner code;
    code.attach(&item->Designer->scripter());
    return code.removeEmptyHandlers(item->VCLObject);
}

QStringList DesignerHost::dropStaleBindings(kx::TProjectItem* item)
{
    // An item lacking a loaded form, a script designer or a script has no bindings to check and
    // gives an empty list.
    if (!item || !item->VCLObject || !item->Designer || !item->hasScript())
        return {};
    if (DesignerWidget* w = designerOf(item))
        return w->code()->dropStaleBindings(item->VCLObject);
    CodeDesigner code;
    code.attach(&item->Designer->scripter());
    return code.dropStaleBindings(item->VCLObject);
}

} // namespace vmo::ide
