/*
 * Wraps one form being designed: a model that changes the components, a surface that shows them, a
 * code helper for event handlers, and a banner and status line for read-only state and refusals.
 * Edit commands from keys, menu and dialogs go to the model, and its signals travel back out
 * through the widget's own. setItem ties model and code to a project item and can be called again
 * when the form moves to another one. The surface is deleted before the model, since it has to
 * give the form back.
 */
#include "ide/designer/designer_widget.h"

#include "ide/designer/action_list_editor.h"
#include "ide/designer/code_designer.h"
#include "ide/designer/design_dialogs.h"
#include "ide/designer/design_model.h"
#include "ide/designer/menu_designer.h"
#include "ide/designer/surface_overlay.h"

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"

#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"
#include "platform/script/scripter.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/control.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/menus.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

namespace {

// The forms and data modules of the application's other loaded items, in tree order: what
// a reference "Item.Component" may name (the loader finds them by name anywhere in the
// application, also when they load after the form).
void collectLoadedModules(kx::TProjectItem* item, const kx::TProjectItem* except, std::vector<vcl::Component*>& out)
{
    // Unnamed forms are left out because a reference finds its module by name. The excepted item
    // is skipped itself, but its children are still visited.
    if (item != except && item->Loaded && item->VCLObject && !item->VCLObject->name().isEmpty())
        out.push_back(item->VCLObject.data());
    for (const auto& c : item->Children())
        collectLoadedModules(c.get(), except, out);
}

std::vector<vcl::Component*> modulesBeside(kx::TProjectItem* item)
{
    // Tree modules come first, so on equal names a search from the front finds the one in the
    // application tree before one from usedModules.
    std::vector<vcl::Component*> out;
    if (kx::TProjectItem* root = item->GetRoot())
        collectLoadedModules(root, item, out);
    // Modules the item's script designer was given that lie outside the tree.
    if (item->Designer)
        for (vcl::Component* m : item->Designer->usedModules())
            if (std::find(out.begin(), out.end(), m) == out.end())
                out.push_back(m);
    return out;
}

} // namespace

// The private clipboard format that copy and cut write and paste looks for first.
QString componentTextMime() { return QStringLiteral("application/x-velmora-component-text"); }

DesignerWidget::DesignerWidget(vcl::Component* root, kx::TProjectItem* item, const Options& options, QWidget* parent)
    : QWidget(parent), m_item(item), m_model(new DesignModel(root, this)), m_surface(nullptr), m_code(new CodeDesigner(this)),
      m_banner(new QLabel(this)), m_status(new QLabel(this)), m_lite(options.lite)
{
    setObjectName(QStringLiteral("FormDesigner"));
    m_model->setLite(options.lite);
    // Runs while m_surface is still null, so setItem may touch only the model and the code helper.
    setItem(item);
    m_surface = new DesignSurface(m_model, this);
    DesignSurface::Look look;
    if (options.lite) {
        look.icons = false;
        look.iconCaptions = false;
        look.hints = false;
    }
    m_surface->setLook(look);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner->setObjectName(QStringLiteral("ReadOnlyBanner"));
    m_banner->setWordWrap(true);
    m_banner->setMargin(6);
    m_banner->setStyleSheet(QStringLiteral("background: #fff4c2; color: #5a4500;"));
    m_banner->hide();
    m_status->setObjectName(QStringLiteral("DesignerStatus"));
    m_status->setMargin(3);
    m_status->hide();
    layout->addWidget(m_banner);
    layout->addWidget(m_surface, 1);
    layout->addWidget(m_status);
    // Has to follow the creation of the surface, because setReadOnly repaints the overlay.
    setReadOnly(options.readOnly, options.readOnlyReason);
    // Icons the form text gave no place get one; it is stored when the form is saved next
    // (opening a form alone changes nothing that would ask to be saved).
    m_model->placeUnplacedIcons();

    connect(m_model, &DesignModel::selectionChanged, this, &DesignerWidget::selectionChanged);
    connect(m_model, &DesignModel::modified, this, &DesignerWidget::modified);
    // A refusal is old news once something changed.
    connect(m_model, &DesignModel::modified, m_status, &QLabel::hide);
    connect(m_model, &DesignModel::refused, this, [this](const QString& reason) {
        showRefusal(reason);
        emit refused(reason);
    });
    connect(m_surface, &DesignSurface::insertDone, this, &DesignerWidget::insertDone);
    connect(m_surface, &DesignSurface::defaultEventRequested, this, &DesignerWidget::editDefaultEvent);
    connect(m_surface, &DesignSurface::contextMenuRequested, this, &DesignerWidget::showMenu);
    // The item is read when the signal fires, not when it is connected, so after setItem the
    // request names the new item.
    connect(m_code, &CodeDesigner::handlerRequested, this,
            [this](const QString& proc, const QString& signature, int) { emit eventHandlerRequested(m_item.data(), proc, signature); });
    // The overlay receives the focus and the keys, so activation and the edit keys are caught
    // there by eventFilter.
    m_surface->overlay()->installEventFilter(this);
    m_model->select(root);
}

DesignerWidget::~DesignerWidget()
{
    // The surface gives the form back before the model goes; what its overlay sends on the
    // way out is no longer ours.
    m_surface->overlay()->removeEventFilter(this);
    // The member is cleared before the delete, so eventFilter sees null and returns early. Without
    // the explicit delete, Qt would destroy the children in creation order, and the model was
    // created before the surface.
    DesignSurface* surface = m_surface;
    m_surface = nullptr;
    delete surface;
}

vcl::Component* DesignerWidget::root() const { return m_model->root(); }

void DesignerWidget::setItem(kx::TProjectItem* item)
{
    // Everything bound to the previous item is undone first: its modified connection, both module
    // callbacks and the script. A null item, as for the about box, therefore leaves a designer
    // that works without a project.
    m_item = item;
    disconnect(m_itemChanged);
    m_model->findModule = nullptr;
    m_model->usedModules = nullptr;
    m_code->attach(nullptr);
    if (!item || !item->Designer)
        return;
    kx::TScriptDesigner* designer = item->Designer.get();
    // The callbacks live in the model and can outlast the item. The guard turns null when the item
    // dies, and they then answer with nothing.
    QPointer<kx::TProjectItem> guard(item);
    m_model->findModule = [guard](const QString& name) -> vcl::Component* {
        if (!guard)
            return nullptr;
        // The module list is built anew on each call, so items loaded after the form are found
        // too. Names compare without regard to case: "datamodule1" finds "DataModule1".
        for (vcl::Component* m : modulesBeside(guard))
            if (m->name().compare(name, Qt::CaseInsensitive) == 0)
                return m;
        return nullptr;
    };
    m_model->usedModules = [guard] { return guard ? modulesBeside(guard) : std::vector<vcl::Component*>(); };
    if (item->hasScript())
        m_code->attach(&designer->scripter());
    // What the form's class builds itself, from the ancestor form the host makes.
    if (designer->scripter().ancestorFormCallback) {
        // The ancestor instance lives only to the end of this block, so the component names are
        // copied out and no pointer to its components is kept.
        std::unique_ptr<QObject> ancestor(designer->scripter().ancestorFormCallback());
        if (auto* a = qobject_cast<vcl::Component*>(ancestor.get())) {
            QStringList names;
            for (vcl::Component* c : a->components())
                if (!c->name().isEmpty())
                    names << c->name();
            m_model->setAncestorComponents(names);
        }
    }
    // Every change of the form marks the item modified.
    m_itemChanged = connect(m_model, &DesignModel::modified, this, [guard] {
        if (guard && guard->Designer)
            guard->Designer->Changed();
    });
}

namespace {

// The common edit keys the designer answers while it has the focus.
int editKey(QKeyEvent* k)
{
    const QKeySequence::StandardKey keys[] = { QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                               QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll };
    for (int i = 0; i < int(std::size(keys)); ++i)
        if (k->matches(keys[i]))
            return i;
    return -1;
}

} // namespace

// Watches the overlay only. Gaining focus makes this designer the active one, and that event is
// still passed on; edit keys are consumed.
bool DesignerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_surface || watched != m_surface->overlay())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn)
        emit activated();
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of firing a
    // shortcut of the main window. The KeyPress branch below then runs the command.
    if (event->type() == QEvent::ShortcutOverride && editKey(static_cast<QKeyEvent*>(event)) >= 0) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        switch (editKey(static_cast<QKeyEvent*>(event))) {
        case 0: copy(); return true;
        case 1: cut(); return true;
        case 2: paste(); return true;
        case 3: undo(); return true;
        case 4: redo(); return true;
        case 5: selectAll(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The model does the refusing; the banner only tells the user why. Without a reason it shows the
// general text.
void DesignerWidget::setReadOnly(bool on, const QString& reason)
{
    m_model->setReadOnly(on, reason);
    m_banner->setText(reason.isEmpty() ? tr("Форма открыта только для чтения.") : tr("Форма открыта только для чтения: %1").arg(reason));
    m_banner->setVisible(on);
    m_surface->overlay()->update();
}

// The lite designer passes on an empty class name whatever the palette holds, so the host can hand
// every designer its current class without asking which kind it is.
void DesignerWidget::setInsertClass(const QString& className) { m_surface->setInsertClass(m_lite ? QString() : className); }

// With several components selected, the first one decides; an empty selection gives an empty
// keyword.
QString DesignerWidget::helpKeyword() const
{
    const std::vector<vcl::Component*> sel = m_model->selection();
    return sel.empty() ? QString() : sel.front()->className();
}

void DesignerWidget::showRefusal(const QString& reason)
{
    m_status->setText(reason);
    m_status->setVisible(!reason.isEmpty());
    // The text is compared so that an old timer does not hide a newer message. Refusal A at 0 s
    // and B at 3 s: A's timer fires at 6 s, finds B and leaves it, and B goes at 9 s. With the
    // label as context, the timer is dropped if the label is destroyed.
    QTimer::singleShot(6000, m_status, [status = m_status, reason] {
        if (status->text() == reason)
            status->hide();
    });
}

bool DesignerWidget::exec(QDialog* d)
{
    // A runDialog that is set stands in for the modal loop, and its result decides whether the
    // caller applies the dialog's values.
    if (runDialog)
        return runDialog(d);
    return d->exec() == QDialog::Accepted;
}

// ---- edit commands ----

bool DesignerWidget::canCopy() const
{
    // The root cannot be copied, so a selection of the root alone gives false. Cut and delete in
    // the menu depend on this test too.
    for (vcl::Component* c : m_model->selection())
        if (c != m_model->root())
            return true;
    return false;
}

bool DesignerWidget::canPaste() const
{
    if (m_model->readOnly())
        return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Plain text counts as well when it starts with the marker, so components can be pasted from a
    // text editor.
    return data && (data->hasFormat(componentTextMime()) || data->text().startsWith(QLatin1String("component-text")));
}

void DesignerWidget::copy()
{
    const QByteArray bytes = m_model->copySelection();
    // An empty result leaves the clipboard as it was.
    if (bytes.isEmpty())
        return;
    // The same bytes go in twice: in the private format for paste and as text for other programs.
    // The clipboard takes ownership of the data object.
    auto* data = new QMimeData;
    data->setData(componentTextMime(), bytes);
    data->setText(QString::fromUtf8(bytes));
    QApplication::clipboard()->setMimeData(data);
}

void DesignerWidget::cut()
{
    QByteArray bytes;
    // The clipboard is written only after the model has really cut; a refused cut keeps its
    // previous content.
    if (!m_model->cutSelection(&bytes))
        return;
    auto* data = new QMimeData;
    data->setData(componentTextMime(), bytes);
    data->setText(QString::fromUtf8(bytes));
    QApplication::clipboard()->setMimeData(data);
}

void DesignerWidget::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // The private format wins; text is used only when that format is missing or empty. canPaste
    // accepts the same two sources, so they should be kept in step.
    QByteArray bytes = data->data(componentTextMime());
    if (bytes.isEmpty() && data->text().startsWith(QLatin1String("component-text")))
        bytes = data->text().toUtf8();
    if (!bytes.isEmpty())
        m_model->paste(bytes);
}

void DesignerWidget::deleteSelection() { m_model->deleteSelection(); }
void DesignerWidget::selectAll() { m_model->selectAll(); }
void DesignerWidget::undo() { m_model->undo(); }
void DesignerWidget::redo() { m_model->redo(); }

// ---- designer commands ----

void DesignerWidget::alignToGrid() { m_model->alignToGrid(); }
void DesignerWidget::bringToFront() { m_model->bringToFront(); }
void DesignerWidget::sendToBack() { m_model->sendToBack(); }

void DesignerWidget::alignDialog()
{
    AlignDialog d(this);
    // A cancelled dialog changes nothing, here as in the size and scale dialogs.
    if (exec(&d))
        m_model->align(d.horizontal(), d.vertical());
}

void DesignerWidget::sizeDialog()
{
    SizeDialog d(this);
    if (exec(&d))
        m_model->size(d.width(), d.height());
}

void DesignerWidget::scaleDialog()
{
    ScaleDialog d(this);
    if (exec(&d))
        m_model->scale(d.percent());
}

void DesignerWidget::tabOrderDialog()
{
    // The tab order of the controls on the container of the current selection.
    vcl::Component* c = m_model->current();
    // A selected container is ordered itself; for another component it is the container it sits
    // on. For a button on a panel that means the panel's controls. Failing that the root is used,
    // and a root that is not a control, such as a data module, ends the command.
    auto* parent = qobject_cast<vcl::Control*>(m_model->isContainer(c) ? c : (c ? c->streamParent() : nullptr));
    if (!parent)
        parent = qobject_cast<vcl::Control*>(m_model->root());
    if (!parent)
        return;
    std::vector<vcl::Control*> controls;
    // Only controls the Tab key can matter to are listed: those with a tab order of 0 or more and
    // a widget that accepts focus.
    for (vcl::Control* ctl : parent->controls())
        if (ctl->tabOrder() >= 0 && ctl->widget() && ctl->widget()->focusPolicy() != Qt::NoFocus)
            controls.push_back(ctl);
    std::sort(controls.begin(), controls.end(), [](vcl::Control* a, vcl::Control* b) { return a->tabOrder() < b->tabOrder(); });
    OrderDialog d(tr("Порядок перехода"), tr("Элементы %1 в порядке перехода:").arg(parent->name()),
                  std::vector<vcl::Component*>(controls.begin(), controls.end()), this);
    if (!exec(&d))
        return;
    std::vector<vcl::Control*> order;
    // The dialog works on components, so its result is cast back; the list was filled from
    // controls, so each cast succeeds if the dialog returns the same objects.
    for (vcl::Component* x : d.order())
        order.push_back(qobject_cast<vcl::Control*>(x));
    m_model->setTabOrder(parent, order);
}

void DesignerWidget::creationOrderDialog()
{
    vcl::Component* root = m_model->root();
    if (!root)
        return;
    // The dialog gets a copy of the root's component list, in its present order; the root changes
    // only through setCreationOrder after acceptance.
    OrderDialog d(tr("Порядок создания"), tr("Компоненты в порядке создания:"),
                  std::vector<vcl::Component*>(root->components().begin(), root->components().end()), this);
    if (exec(&d))
        m_model->setCreationOrder(d.order());
}

void DesignerWidget::toggleLock() { m_model->setLocked(!m_model->locked()); }

void DesignerWidget::menuDesigner(vcl::Component* menu)
{
    auto* m = qobject_cast<vcl::Menu*>(menu);
    if (!m)
        return;
    // The result of exec is not used: the dialog is handed the model and nothing is left to apply
    // here. The same goes for actionListEditor.
    MenuDesigner d(m_model, m, this);
    exec(&d);
}

void DesignerWidget::actionListEditor(vcl::Component* list)
{
    auto* actions = qobject_cast<vcl::ActionList*>(list);
    if (!actions)
        return;
    ActionListEditor d(m_model, actions, this);
    exec(&d);
}

// Menus and action lists open their own editor unless the designer is lite. Any other component
// gets a handler for one chosen event; a class that is unregistered or has no events gets nothing.
void DesignerWidget::editDefaultEvent(vcl::Component* c)
{
    if (!c)
        return;
    if (qobject_cast<vcl::Menu*>(c) && !m_lite) {
        menuDesigner(c);
        return;
    }
    if (qobject_cast<vcl::ActionList*>(c) && !m_lite) {
        actionListEditor(c);
        return;
    }
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.classOf(c);
    if (!cls)
        return;
    const std::vector<const rtti::EventInfo*> events = r.allEvents(cls);
    if (events.empty())
        return;
    QString chosen = events.front()->name;
    // The order of this list decides, not the order of the class's events: a class with OnEnter,
    // OnChange and OnClick gets OnClick. If none of these names exists, the first event stays
    // chosen.
    for (const char* preferred : { "OnClick", "OnChange", "OnCreate", "OnTimer", "OnExecute" }) {
        auto it = std::find_if(events.begin(), events.end(), [&](const rtti::EventInfo* e) { return e->name == QLatin1String(preferred); });
        if (it != events.end()) {
            chosen = (*it)->name;
            break;
        }
    }
    m_code->editHandler(m_model, c, chosen);
}

void DesignerWidget::addComponentActions(QMenu& menu)
{
    // Guarded because the component can be destroyed between building the menu and choosing an
    // entry.
    QPointer<vcl::Component> current = m_model->current();
    if (!current)
        return;
    for (const vcl::ComponentAction* a : vcl::DesignEditors::instance().componentActions(current)) {
        QAction* item = menu.addAction(a->caption);
        // An action without an enabled test counts as enabled.
        item->setEnabled(!a->enabled || a->enabled(current));
        // The entry is looked up again when chosen: the package may have gone meanwhile.
        const QString caption = a->caption;
        connect(item, &QAction::triggered, this, [this, current, caption] {
            if (!current)
                return;
            for (const vcl::ComponentAction* b : vcl::DesignEditors::instance().componentActions(current)) {
                // The caption is the key, so the first action bearing it runs and the loop ends
                // there. If none bears it any more, nothing happens.
                if (b->caption != caption)
                    continue;
                QString error;
                try {
                    b->execute(current, this);
                    // Reached only when execute returned normally; an action that throws is
                    // reported as a refusal and sends no modified signal.
                    if (b->modifies)
                        emit m_model->modified();
                } catch (const rtti::Error& e) {
                    error = e.message();
                } catch (const std::exception& e) {
                    error = QString::fromLocal8Bit(e.what());
                }
                if (!error.isEmpty()) {
                    showRefusal(error);
                    emit refused(error);
                }
                return;
            }
        });
    }
}

void DesignerWidget::showMenu(const QPoint& globalPos)
{
    // The menu lives on the stack: exec at the end blocks until it closes, so the chosen entry
    // runs while the menu still exists.
    QMenu menu(this);
    addComponentActions(menu);
    vcl::Component* current = m_model->current();
    if (qobject_cast<vcl::Menu*>(current) && !m_lite)
        menu.addAction(tr("Конструктор меню..."), this, [this, current] { menuDesigner(current); });
    if (qobject_cast<vcl::ActionList*>(current) && !m_lite)
        menu.addAction(tr("Редактор действий..."), this, [this, current] { actionListEditor(current); });
    if (auto* pages = qobject_cast<vcl::PageControl*>(current))
        menu.addAction(tr("Новая страница"), this, [this, pages] {
            // A null result means no page was inserted, and the active page then stays as it is.
            if (vcl::Component* page = m_model->insertComponent(QStringLiteral("TTabSheet"), pages, QRect()))
                pages->setActivePage(qobject_cast<vcl::TabSheet*>(page));
        });
    // The separator is needed only when component-specific entries came before it.
    if (!menu.isEmpty())
        menu.addSeparator();
    menu.addAction(tr("Выровнять по сетке"), this, &DesignerWidget::alignToGrid);
    menu.addAction(tr("На передний план"), this, &DesignerWidget::bringToFront);
    menu.addAction(tr("На задний план"), this, &DesignerWidget::sendToBack);
    menu.addAction(tr("Выравнивание..."), this, &DesignerWidget::alignDialog);
    menu.addAction(tr("Размер..."), this, &DesignerWidget::sizeDialog);
    menu.addAction(tr("Масштаб..."), this, &DesignerWidget::scaleDialog);
    menu.addAction(tr("Порядок перехода..."), this, &DesignerWidget::tabOrderDialog);
    menu.addAction(tr("Порядок создания..."), this, &DesignerWidget::creationOrderDialog);
    QAction* lock = menu.addAction(tr("Запретить перемещение"), this, &DesignerWidget::toggleLock);
    lock->setCheckable(true);
    lock->setChecked(m_model->locked());
    menu.addSeparator();
    // Cutting and deleting need something other than the root selected and a writable form;
    // copying needs only the former, so it works in a read-only designer too.
    menu.addAction(tr("Вырезать"), this, &DesignerWidget::cut)->setEnabled(canCopy() && !m_model->readOnly());
    menu.addAction(tr("Копировать"), this, &DesignerWidget::copy)->setEnabled(canCopy());
    menu.addAction(tr("Вставить"), this, &DesignerWidget::paste)->setEnabled(canPaste());
    menu.addAction(tr("Удалить"), this, &DesignerWidget::deleteSelection)->setEnabled(canCopy() && !m_model->readOnly());
    menu.exec(globalPos);
}

} // namespace vmo::ide
