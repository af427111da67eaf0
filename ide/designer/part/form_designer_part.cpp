/*
 * Puts form designers into the main window as tabs and keeps the inspector, the two palettes and
 * the window's actions in step with them. The host's signals drive it: a shown designer gets a
 * page among the documents, a closing one loses it, and a change of the active designer rebinds
 * the tool windows. Tab switches feed back the other way, through currentTabChanged into the host.
 * A page only borrows its designer, so release() has to detach the designer before the page is
 * deleted. The item listener calls tidy handlers before a save and carry tabs along when an item
 * moves.
 */
#include "ide/designer/part/form_designer_part.h"

#include "ide/designer/align_palette.h"
#include "ide/designer/code_designer.h"
#include "ide/designer/design_model.h"
#include "ide/designer/designer_widget.h"
#include "ide/designer/part/palette_options_page.h"
#include "ide/designer/surface_overlay.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_model.h"
#include "ide/palette/palette_widget.h"
#include "ide/shell/edit_commands.h"
#include "ide/shell/ide_form.h"
#include "ide/shell/message_log.h"

#include "framework/dialogs/item_action.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"

#include "platform/base/hresult.h"
#include "platform/vcl/component.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// The key under which the constructor stores the part on the form and formDesignerPart looks it
// up. It is the only link from a form back to its part.
const char* const PartProperty = "vmoFormDesignerPart";

// The page of a designer in the central area: it answers the common edit commands for the
// designer inside it.
class DesignerPage : public QWidget, public EditCommandTarget {
public:
    // Adding the designer to the layout makes it a child of the page, so deleting the page would
    // delete the designer too unless release() ran before.
    explicit DesignerPage(DesignerWidget* designer) : m_designer(designer)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(designer);
        // Focus given to the page lands on the overlay, the widget that handles the designer's
        // mouse and keys.
        setFocusProxy(designer->surface()->overlay());
    }
    DesignerWidget* designer() const { return m_designer.data(); }
    // Gives the designer back before the page goes: its host frees it.
    void release()
    {
        // Without a parent the designer is out of the page's child list, so the page's destructor
        // leaves it alone.
        if (m_designer)
            m_designer->setParent(nullptr);
    }

    // Builds the mask from the designer's present state. A writable designer with a copyable
    // selection, nothing to paste and an empty undo stack gives select all, copy, cut and delete;
    // the same designer in read-only state gives select all and copy.
    unsigned editCommands() const override
    {
        DesignerWidget* d = m_designer.data();
        if (!d)
            return 0;
        const bool writable = !d->model()->readOnly();
        unsigned bits = ecSelectAll;
        if (d->canCopy())
            bits |= ecCopy | (writable ? ecCut | ecDelete : 0u);
        if (d->canPaste())
            bits |= ecPaste;
        if (writable && d->model()->undoStack()->canUndo())
            bits |= ecUndo;
        if (writable && d->model()->undoStack()->canRedo())
            bits |= ecRedo;
        return bits;
    }
    void runEditCommand(EditCommand command) override
    {
        // With the designer gone the command is dropped silently, matching the empty mask from
        // editCommands.
        DesignerWidget* d = m_designer.data();
        if (!d)
            return;
        switch (command) {
        case ecCopy: d->copy(); break;
        case ecCut: d->cut(); break;
        case ecDelete: d->deleteSelection(); break;
        case ecPaste: d->paste(); break;
        case ecRedo: d->redo(); break;
        case ecSelectAll: d->selectAll(); break;
        case ecUndo: d->undo(); break;
        }
    }

private:
    // Turns null by itself when the host frees the designer, which is why the methods above test
    // it before use.
    QPointer<DesignerWidget> m_designer;
};

// Searches by the wrapped designer because tab indexes shift as tabs open, close and move. The
// cast skips tabs of other kinds. Null means the designer has no page yet, which showDesigner
// takes as the cue to make one.
DesignerPage* pageOf(QTabWidget* tabs, DesignerWidget* designer)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* p = dynamic_cast<DesignerPage*>(tabs->widget(i)); p && p->designer() == designer)
            return p;
    return nullptr;
}

// A null item stands for the about box, which has no project item. A root shows its caption and
// other items their path, so a path X reads "X [форма]". The translation context is spelled out
// because a free function has no tr() of its own.
QString tabTitle(kx::TProjectItem* item)
{
    if (!item)
        return QCoreApplication::translate("vmo::ide::FormDesignerPart", "О программе");
    return (item->GetRoot() == item ? item->Caption : item->GetPath())
        + QCoreApplication::translate("vmo::ide::FormDesignerPart", " [форма]");
}

} // namespace

// The form is the QObject parent and so deletes the part. The inspector and palettes start without
// a parent and are handed to the form's tool windows below.
FormDesignerPart::FormDesignerPart(TIDEForm& form)
    : QObject(&form)
    , m_form(form)
    , m_inspector(new ObjectInspector)
    , m_palette(new PaletteWidget)
    , m_alignPalette(new AlignPalette)
{
    registerStandardPalette();
    kx::RegisterItemActionDesign();
    m_form.setProperty(PartProperty, QVariant::fromValue<QObject*>(this));
    m_form.toolWindows().add(QStringLiteral("InspectForm"),
        QT_TRANSLATE_NOOP("IdeToolWindows", "Инспектор объектов"), m_inspector,
        DockPlace { Qt::LeftDockWidgetArea, QString(), true });
    m_form.toolWindows().add(QStringLiteral("DCComponentPalette"),
        QT_TRANSLATE_NOOP("IdeToolWindows", "Палитра компонентов"), m_palette,
        DockPlace { Qt::TopDockWidgetArea, QString(), true });
    // No designer is active yet; the activeDesignerChanged handler below turns insertion on when
    // one allows it.
    m_palette->setInsertAllowed(false);
    m_form.toolWindows().add(QStringLiteral("AlignPalette"),
        QT_TRANSLATE_NOOP("IdeToolWindows", "Палитра выравнивания"), m_alignPalette,
        DockPlace { Qt::TopDockWidgetArea, QString(), false });
    // Looks the designer up at the time of the click, so the callback stays valid as tabs change.
    // It answers false when no designer is in front.
    m_alignPalette->align = [this](HorizontalAlign h, VerticalAlign v) {
        DesignerWidget* d = currentDesigner();
        return d && d->model()->align(h, v);
    };
    m_palette->setArrangement(readPaletteArrangement(m_form.settings()));
    // The page gets references to the live palette and the form's settings, so applying it acts on
    // the palette in the window.
    m_form.optionsPages().add(PaletteOptionsPageOrder, QT_TRANSLATE_NOOP("IdeOptionsPages", "Палитра"),
        [this](QWidget* parent) -> OptionsPage* {
            return new PaletteOptionsPage(*m_palette, m_form.settings(), parent);
        });

    connect(&m_host, &DesignerHost::designerShown, this, &FormDesignerPart::showDesigner);
    connect(&m_host, &DesignerHost::designerClosing, this, [this](kx::TProjectItem*, DesignerWidget* w) { closeTab(w); });
    // The about designer belongs to no project item. The null passed here selects its own title
    // and keeps showDesigner from changing the form's current item.
    connect(&m_host, &DesignerHost::aboutDesignerShown, this, [this](DesignerWidget* w) { showDesigner(nullptr, w); });
    connect(&m_host, &DesignerHost::aboutDesignerClosing, this, &FormDesignerPart::closeTab);
    // w is null when no designer is active: the inspector then gets no model and insertion goes
    // off. Insertion is also off for a lite or a read-only designer.
    connect(&m_host, &DesignerHost::activeDesignerChanged, this, [this](DesignerWidget* w) {
        m_inspector->setDesigner(w ? w->model() : nullptr, w ? w->code() : nullptr);
        m_palette->setInsertAllowed(w && !w->lite() && !w->model()->readOnly());
        followSelection(w);
    });
    // The picked class travels from the palette to the host, and insertDone comes back to clear
    // the pick in the palette.
    connect(m_palette, &PaletteWidget::classSelected, &m_host, &DesignerHost::setInsertClass);
    connect(&m_host, &DesignerHost::insertDone, m_palette, &PaletteWidget::clearSelection);
    connect(m_form.documents(), &QTabWidget::currentChanged, this, &FormDesignerPart::currentTabChanged);

    m_form.addItemListener(this);
    // Only raises the flag and never lowers it, so a value set by another contributor survives.
    m_form.addStateContributor([this](IdeState& s) {
        if (currentDesigner())
            s.designerActive = true;
    });
    // The earlier provider is copied before it is replaced. The new one asks it when the focus is
    // in none of the inspector, the front designer or the component palette, so providers form a
    // chain.
    const std::function<HelpContext()> previous = m_form.helpContextProvider;
    m_form.helpContextProvider = [this, previous] {
        HelpContext context;
        QWidget* focus = QApplication::focusWidget();
        if (focus && m_inspector->isAncestorOf(focus)) {
            context.active = ActiveWindow::Inspector;
            // The class name stays empty when the subject's class is not in the registry.
            if (QObject* subject = m_inspector->properties()->subject())
                context.inspectedClass = rtti::Registry::instance().classOf(subject) ? rtti::Registry::instance().classOf(subject)->name : QString();
            context.inspectedProperty = m_inspector->activeProperty();
            return context;
        }
        if (DesignerWidget* d = currentDesigner(); d && focus && d->isAncestorOf(focus)) {
            context.active = ActiveWindow::Designer;
            context.designerSelection = d->helpKeyword();
            return context;
        }
        if (focus && m_palette->isAncestorOf(focus)) {
            context.active = ActiveWindow::MainWindow;
            context.paletteEntry = m_palette->selectedClass();
            return context;
        }
        return previous ? previous() : context;
    };
    installActions();
}

// The part goes as a child of the form, when the form is no longer a main window: it leaves
// the form's lists alone.
FormDesignerPart::~FormDesignerPart() = default;

// Null both for a tab that holds no designer and for a page whose designer has already gone.
DesignerWidget* FormDesignerPart::currentDesigner() const
{
    auto* page = dynamic_cast<DesignerPage*>(m_form.documents()->currentWidget());
    return page ? page->designer() : nullptr;
}

// Serves first showing and repeated calls alike: a designer that already has a page is only
// brought to the front.
void FormDesignerPart::showDesigner(kx::TProjectItem* item, DesignerWidget* designer)
{
    QTabWidget* tabs = m_form.documents();
    DesignerPage* page = pageOf(tabs, designer);
    if (!page) {
        page = new DesignerPage(designer);
        // A selection made by a command (a pasted component, the inspector's list) and every
        // change of the form change what the actions may do.
        connect(designer, &DesignerWidget::selectionChanged, &m_form, &TIDEForm::scheduleUpdate,
            Qt::UniqueConnection);
        // The unique connection keeps this to one update request per signal if a designer that
        // lost its page is given a new one.
        connect(designer, &DesignerWidget::modified, &m_form, &TIDEForm::scheduleUpdate, Qt::UniqueConnection);
        // The about box gets no id, and a missing property reads as 0, which currentTabChanged
        // takes as "no item".
        if (item)
            page->setProperty("vmoItemId", item->itemId());
        tabs->addTab(page, tabTitle(item));
    }
    tabs->setCurrentWidget(page);
    // Needed besides the tab switch: setCurrentWidget emits no currentChanged when the tab is
    // already in front, and then currentTabChanged would not run.
    m_host.setActiveDesigner(designer);
    if (item)
        m_form.SetCurrentItem(item);
    // Comes last, after the tab switch and the change of current item, so that the keyboard ends
    // up in the designer.
    designer->surface()->overlay()->setFocus();
}

void FormDesignerPart::closeTab(DesignerWidget* designer)
{
    DesignerPage* page = pageOf(m_form.documents(), designer);
    if (!page)
        return;
    // The order matters: deleting the page first would destroy the designer with it. The deleted
    // page drops out of the tab widget by itself.
    page->release();
    delete page;
}

// Carries a tab switch to the host and the project. For a designer tab it sets the active designer
// and the current item; the about designer has no item, so the current item stays. For another tab
// it only adjusts the item's state and does not touch the host's active designer.
void FormDesignerPart::currentTabChanged()
{
    DesignerWidget* d = currentDesigner();
    if (d) {
        m_host.setActiveDesigner(d);
        if (kx::TProjectItem* item = d->item())
            m_form.SetCurrentItem(item);
        return;
    }
    // The item's script in front: the form/unit switch goes to the form next.
    QWidget* page = m_form.documents()->currentWidget();
    // A page without the property, or no page at all, gives 0 and skips the lookup. An item in
    // another state than isDesigning is left as it is.
    const int id = page ? page->property("vmoItemId").toInt() : 0;
    if (kx::TProjectItem* item = id ? kx::TProjectItem::FromId(id) : nullptr; item && item->State == kx::isDesigning)
        item->State = kx::isEditing;
}

// Works on the host's active designer, not on the front tab, and does nothing when there is none.
void FormDesignerPart::designerCommand(void (DesignerWidget::*command)())
{
    if (DesignerWidget* d = m_host.activeDesigner())
        (d->*command)();
}

void FormDesignerPart::followSelection(DesignerWidget* designer)
{
    // Dropping the old connection first keeps one model feeding the count. Disconnecting an empty
    // connection, as on the first call, is harmless.
    disconnect(m_selection);
    // A read-only designer reports zero selected components, whatever its real selection is.
    if (!designer || designer->model()->readOnly()) {
        m_alignPalette->setSelectionCount(0);
        return;
    }
    DesignModel* model = designer->model();
    const auto count = [this, model] { m_alignPalette->setSelectionCount(int(model->selection().size())); };
    // The palette is the context object, so the connection ends with the palette or the model,
    // whichever goes first.
    m_selection = connect(model, &DesignModel::selectionChanged, m_alignPalette, count);
    // The signal comes only with the next change, so the present selection is reported by hand:
    // three components selected before the switch give 3 at once.
    count();
}

// An about designer that is already open is brought to the front instead of starting a second one.
// Without a current project nothing happens.
void FormDesignerPart::aboutBox()
{
    if (DesignerWidget* d = m_host.aboutDesigner()) {
        showDesigner(nullptr, d);
        return;
    }
    if (kx::TRootItem* root = m_form.CurrentProject())
        OleCheck(m_host.startAboutDesigner(root));
}

void FormDesignerPart::installActions()
{
    // Pairs action names with designer methods; a new designer command without arguments needs
    // just one more row.
    const struct {
        const char* action;
        void (DesignerWidget::*command)();
    } commands[] = {
        { "EditAlignToGrid", &DesignerWidget::alignToGrid }, { "EditBringToFront", &DesignerWidget::bringToFront },
        { "EditSendToBack", &DesignerWidget::sendToBack },   { "EditAlign", &DesignerWidget::alignDialog },
        { "EditSize", &DesignerWidget::sizeDialog },         { "EditScale", &DesignerWidget::scaleDialog },
        { "EditTabOrder", &DesignerWidget::tabOrderDialog }, { "EditCreateOrder", &DesignerWidget::creationOrderDialog },
        { "EditLock", &DesignerWidget::toggleLock },
    };
    // The method pointer is copied into the lambda because the table is gone once this function
    // returns. The designer itself is looked up when the action runs.
    for (const auto& c : commands)
        m_form.setActionHandler(QString::fromLatin1(c.action), [this, command = c.command] { designerCommand(command); });
    m_form.setActionHandler(QStringLiteral("ViewObjIsp"), [this] { m_form.toolWindows().showDockable(QStringLiteral("InspectForm")); });
    m_form.setActionHandler(QStringLiteral("ProjectAbout"), [this] { aboutBox(); });
    m_form.setActionHandler(QStringLiteral("ViewAlignPalette"),
        [this] { m_form.toolWindows().showDockable(QStringLiteral("AlignPalette")); });
}

// Runs before the item is stored, so what is saved has neither empty handlers nor dropped
// bindings.
void FormDesignerPart::itemSaving(kx::TProjectItem* item)
{
    m_host.removeEmptyHandlers(item);
    // A binding whose procedure went from the script is dropped, and the user is told.
    for (const QString& binding : m_host.dropStaleBindings(item))
        if (MessageLog* log = m_form.messageLog())
            log->AddLine(tr("%1: привязка %2 снята: такой процедуры нет в сценарии")
                             .arg(item->GetPath(), binding));
}

// The null test keeps a null item from matching an aboutRoot that is null because no about
// designer runs.
void FormDesignerPart::itemClosing(kx::TProjectItem* item)
{
    // An application that closes takes its about-box designer along (stored first).
    if (item && item == m_host.aboutRoot())
        m_host.stopAboutDesigner();
}

void FormDesignerPart::itemDeleting(kx::TProjectItem* item)
{
    // Only the host is told here; the tab goes through closeTab when the host signals that the
    // designer is closing.
    if (item)
        m_host.closeDesigner(*item);
}

void FormDesignerPart::itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded)
{
    // Without keepLoaded there is no loaded designer to carry over to the new item.
    if (!keepLoaded)
        return;
    // Has to come before designerOf(newItem), which looks the designer up under its new item.
    m_host.moveItem(oldItem, newItem);
    if (DesignerWidget* d = m_host.designerOf(newItem))
        if (DesignerPage* page = pageOf(m_form.documents(), d)) {
            // The page took its id and title from the old item when it was made, so both are
            // renewed here.
            page->setProperty("vmoItemId", newItem->itemId());
            m_form.documents()->setTabText(m_form.documents()->indexOf(page), tabTitle(newItem));
        }
}

// May be called repeatedly: a later call returns the part made by the first.
FormDesignerPart* installFormDesigner(TIDEForm& form)
{
    if (FormDesignerPart* part = formDesignerPart(form))
        return part;
    return new FormDesignerPart(form);
}

FormDesignerPart* formDesignerPart(TIDEForm& form)
{
    // Before installation the property is an invalid variant, which yields a null object, and
    // qobject_cast passes the null on.
    return qobject_cast<FormDesignerPart*>(form.property(PartProperty).value<QObject*>());
}

} // namespace vmo::ide
