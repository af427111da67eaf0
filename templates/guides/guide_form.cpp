/*
 * Holds the behaviour the reference-book forms share. Once the form is read, loaded() binds stored
 * event names to form methods, hooks the opening of the data sets and lets the subclass finish.
 * Searching has two halves: GetSearchtext builds a condition from the FieldLink behind the chosen
 * combo entry, and the open listener supplies the parameter's value from the search box.
 * closeQuery decides whether a pick may end with OK.
 */
#include "templates/guides/guide_form.h"

#include "templates/guides/guide_images.h"
#include "templates/member_access.h"
#include "templates/texts/guide_texts.h"

#include "platform/db/client/sql_params.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/dataset.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/printing/component_printer.h"
#include "platform/vcl/stdctrls.h"

#include <algorithm>

namespace vmo::templates {

namespace {

// Used for the condition's text and for setting the value at open; both must name the same
// parameter.
const QString SearchParam = QStringLiteral("SEARCHTEXT");

// Sub-objects whose stored events the project model binds, as it walks them.
const char* const SubObjects[] = { "Properties", "Styles", "DataController", "Filter", "Summary", "FooterSummaryItems" };

} // namespace

// ---- field links

FieldLink::FieldLink(db::DataSet* dataSet, const QString& fieldName, const QString& sqlName, QObject* parent)
    : QObject(parent), m_dataSet(dataSet), m_fieldName(fieldName), m_sqlName(sqlName)
{
}

db::Field* FieldLink::field() const
{
    // Looked up at each call instead of being kept, so a rebuilt field is found again; null once
    // the data set is gone.
    return m_dataSet ? m_dataSet->findField(m_fieldName) : nullptr;
}

QString FieldLink::sqlName() const
{
    db::Field* f = field();
    // A field that is missing or not bound falls back to the name stored when the entry was made.
    if (f && f->bound())
        return f->sqlName();
    return m_sqlName;
}

// ---- the shared form

TGuideForm::TGuideForm(QObject* owner) : kx::TKXForm(owner) { }

TGuideForm::~TGuideForm() = default;

QString TGuideForm::templateClass() const
{
    return className();
}

void TGuideForm::loaded()
{
    kx::TKXForm::loaded();
    // While designing, the steps below are skipped, so handlers, open listeners and afterLoad's
    // changes belong to a running form only.
    if (designing())
        return;
    bindFormHandlers();
    watchDataSets();
    afterLoad();
}

void TGuideForm::afterLoad()
{
    fillGuideImages(comp<vcl::ImageList>(QStringLiteral("ToolsImages")));
    // The groups tree writes an edited name as soon as its editor closes.
    if (auto* tree = comp<db::DBTreeList>(QStringLiteral("GroupsTreeList"))) {
        // dcoImmediatePost is a bit number, so it is shifted into the mask, and the other stored
        // options stay set. The mask is written directly, hence the explicit notify.
        tree->dataController()->options |= 1 << db::dcoImmediatePost;
        tree->dataController()->notify();
    }
}

// Stored event names that name a handler of this form class bind to it; the project model
// does the same (or binds a script procedure) when the item runs its script.
void TGuideForm::bindFormHandlers()
{
    rtti::Registry& r = rtti::Registry::instance();
    // metaObject() is virtual, so the search starts at the actual form class and finds handlers
    // registered for a subclass.
    const auto& chain = r.chain(metaObject());
    auto bind = [&](QObject* object) {
        auto* holder = qobject_cast<vcl::Persistent*>(object);
        const rtti::ClassInfo* cls = r.classOf(object);
        if (!holder || !cls)
            return;
        for (const auto& [event, proc] : holder->eventBindings()) {
            const rtti::ClassMember m = r.findMember(chain, proc);
            // A name that is no registered method of the form is passed over here and stays free
            // for the script to bind.
            if (m.kind != rtti::MemberKind::Method)
                continue;
            const auto* method = static_cast<const rtti::MethodInfo*>(m.info);
            const rtti::ClassMember e = r.findMember(r.chain(object->metaObject()), event);
            if (e.kind != rtti::MemberKind::Event)
                continue;
            const auto* info = static_cast<const rtti::EventInfo*>(e.info);
            const rtti::EventTypePtr type = r.eventType(info->typeName);
            // A handler is bound only when it takes as many parameters as the event passes.
            if (!type || !info->set || type->params.size() != method->params.size())
                continue;
            // The guarded pointer turns the event into a no-op if it fires after the form is gone.
            QPointer<TGuideForm> form(this);
            info->set(object, [form, method](rtti::CallArgs& args) {
                if (form)
                    rtti::invokeMethod(*method, form, args);
            });
        }
    };
    std::function<void(QObject*, int)> walk = [&](QObject* object, int depth) {
        bind(object);
        if (depth >= 2)
            return;
        for (const char* name : SubObjects)
            if (QObject* sub = objectProperty(object, QString::fromLatin1(name)))
                walk(sub, depth + 1);
    };
    // Starting at depth 2 binds the form's own events without entering its sub-objects. Components
    // start at 0, so two levels below them are reached, for example a DataController and a Filter
    // inside it.
    walk(this, 2);
    for (vcl::Component* c : components())
        walk(c, 0);
}

// Every data set of the form whose statement names :SEARCHTEXT gets the fragment at each open.
void TGuideForm::watchDataSets()
{
    for (vcl::Component* c : components()) {
        auto* ds = qobject_cast<db::DataSet*>(c);
        // This method runs again from GetSearchtext, and m_watched keeps a data set from getting a
        // second listener. Its pointers turn null when a data set dies, so a new one at the same
        // address is still hooked.
        if (!ds || std::find(m_watched.begin(), m_watched.end(), ds) != m_watched.end())
            continue;
        m_watched.emplace_back(ds);
        QPointer<TGuideForm> form(this);
        ds->addOpenListener([form](db::DataSet* d) {
            // The box is read at the moment of opening, so a reopened data set takes the text
            // typed by then. It goes in as a parameter value, not as statement text.
            if (form && d->paramNames().contains(SearchParam))
                d->setParamIfPresent(SearchParam, Variant(form->searchFragment()));
        });
    }
}

QString TGuideForm::searchFragment() const
{
    // The box may be of either edit class; without one the fragment is empty.
    if (auto* edit = comp<vcl::CxTextEdit>(QStringLiteral("cxSearchText")))
        return edit->text().trimmed();
    if (auto* edit = comp<vcl::Edit>(QStringLiteral("cxSearchText")))
        return edit->text().trimmed();
    return QString();
}

bool TGuideForm::pickMode() const
{
    auto* panel = comp<vcl::Control>(QStringLiteral("ModalPanel"));
    // Pick mode has no flag of its own, so hiding the panel also turns off the pick by double
    // click.
    return panel && panel->isVisible();
}

void TGuideForm::SetResources(int lang)
{
    kx::TKXForm::SetResources(lang);
    applyTexts(this, templateClass(), lang);
}

QString TGuideForm::GetSearchtext()
{
    watchDataSets(); // data sets a script made since the form was read
    auto* combo = comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox"));
    if (!combo)
        return QString();
    const int i = combo->itemIndex();
    vcl::Strings* items = combo->properties()->items();
    if (i < 0 || i >= items->count())
        return QString();
    // Entries whose object is not a FieldLink, such as one a script added, give no condition.
    auto* link = qobject_cast<FieldLink*>(rtti::VarToObject(items->object(i)));
    const QString name = link ? link->sqlName() : QString();
    // The left side comes only from the field's metadata, never from a text anyone typed.
    if (name.isEmpty())
        return QString();
    // With G.NAME chosen this gives "G.NAME CONTAINING :SEARCHTEXT".
    return name + QStringLiteral(" CONTAINING :") + SearchParam;
}

bool TGuideForm::fieldListEmpty() const
{
    auto* combo = comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox"));
    // Also true without the combo, so a caller that means to fill the list tests for the combo
    // itself.
    return !combo || combo->properties()->items()->count() == 0;
}

void TGuideForm::buildFieldList()
{
    auto* combo = comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox"));
    auto* view = comp<db::GridTableView>(QStringLiteral("GridList"));
    if (!combo || !view)
        return;
    vcl::Strings* items = combo->properties()->items();
    // The old entries' links go with them (the combo owns no field).
    std::vector<QObject*> old;
    // Only FieldLink objects are collected; anything else attached to an entry is left alone.
    for (int i = 0; i < items->count(); ++i)
        if (QObject* o = rtti::VarToObject(items->object(i)); qobject_cast<FieldLink*>(o))
            old.push_back(o);
    // Cleared before the links are deleted, so no entry points at a deleted object.
    items->clear();
    qDeleteAll(old);
    db::DataSource* source = view->dataController()->dataSource();
    db::DataSet* ds = source ? source->dataSet() : nullptr;
    // Without a data set the list stays empty, as the old entries are already gone.
    if (!ds)
        return;
    rtti::Registry& r = rtti::Registry::instance();
    try {
        for (int i = 0; i < view->columnCount(); ++i) {
            db::GridColumn* column = view->column(i);
            if (!column)
                continue;
            // Raises the data set's "field not found"; the entries so far stay.
            db::Field* f = ds->fieldByName(column->fieldName());
            // The class name is compared exactly. Visibility is tested only after the lookup, so a
            // hidden column with an unknown field name raises as well.
            const rtti::ClassInfo* cls = r.classOf(f);
            if (!cls || cls->name != QLatin1String("TFIBStringField") || !column->visible())
                continue;
            // A column computed by an expression has no SQL name to search in.
            if (f->sqlName().isEmpty())
                continue;
            // The form is the link's parent, so links still listed when the form goes are deleted
            // with it.
            auto* link = new FieldLink(ds, f->fieldName(), f->sqlName(), this);
            items->addObject(column->caption().isEmpty() ? f->displayLabel() : column->caption(), rtti::VarFromObject(link));
        }
    } catch (...) {
        // The first of the entries made so far is chosen if none is, so searching works with the
        // fields found before the error is passed on.
        if (items->count() > 0 && combo->itemIndex() < 0)
            combo->setItemIndex(0);
        throw;
    }
    if (items->count() > 0)
        combo->setItemIndex(0);
}

db::DataSet* TGuideForm::pickDataSet() const
{
    auto* view = comp<db::GridTableView>(QStringLiteral("GridList"));
    db::DataSource* source = view ? view->dataController()->dataSource() : nullptr;
    // Going through the source follows any switch of data set, such as the one TfrmGuide makes for
    // searching.
    return source ? source->dataSet() : nullptr;
}

bool TGuideForm::hasPickList() const
{
    return comp<db::GridTableView>(QStringLiteral("GridList")) != nullptr;
}

bool TGuideForm::closeQuery()
{
    bool result = kx::TKXForm::closeQuery();
    if (!result)
        return false;
    // OK needs an open data set with at least one row. Other results, and forms without the list,
    // skip this test.
    if (modalResult() == vcl::mrOk && hasPickList()) {
        db::DataSet* ds = pickDataSet();
        result = ds && ds->active() && !ds->isEmpty();
    }
    auto* lock = comp<vcl::CheckBox>(QStringLiteral("CheckOnTop"));
    // Requires result to be true, so the action runs only when the test above has passed.
    if (modalResult() == vcl::mrOk && lock && lock->checked() && result && StayonTopAction()) {
        // The application takes the row and the form stays open in pick mode.
        vcl::Action* action = StayonTopAction();
        if (action->OnExecute.assigned())
            action->OnExecute(this);
        return false;
    }
    return result;
}

// ---- handlers

void TGuideForm::PrintExecute(QObject* sender)
{
    Q_UNUSED(sender);
    if (auto* printer = comp<vcl::ComponentPrinter>(QStringLiteral("dxComponentPrinter1")))
        printer->preview();
}

void TGuideForm::editGroupInPlace()
{
    auto* tree = comp<db::DBTreeList>(QStringLiteral("GroupsTreeList"));
    if (!tree)
        return;
    setActiveControl(tree);
    // The tree takes the focus only when it can; the editor is opened either way.
    if (tree->canFocus())
        tree->setFocus();
    tree->showEdit();
}

void TGuideForm::AddRootAfterExecute(QObject* sender)
{
    Q_UNUSED(sender);
    editGroupInPlace();
}

void TGuideForm::AddSubAfterExecute(QObject* sender)
{
    Q_UNUSED(sender);
    editGroupInPlace();
}

void TGuideForm::EditNodeAfterExecuteAsk(QObject* sender, bool& accept)
{
    Q_UNUSED(sender);
    editGroupInPlace();
    // Accepted even when the form has no groups tree and no editor was opened.
    accept = true;
}

void TGuideForm::AddRootBeforeExecuteAsk(QObject* sender, bool& allow)
{
    Q_UNUSED(sender);
    // A new root group is allowed only from the first page; without the page control the caller's
    // value stands.
    if (auto* pages = comp<vcl::PageControl>(QStringLiteral("cxPageControl1")))
        allow = pages->activePageIndex() == 0;
}

void TGuideForm::GridListDblClick(QObject* sender)
{
    Q_UNUSED(sender);
    // closeQuery tests this result, so an OK without a row is refused there.
    if (pickMode())
        setModalResult(vcl::mrOk);
}

void TGuideForm::GroupsTreeListDblClick(QObject* sender)
{
    // Goes through the virtual handler, so a subclass that overrides the list's double click
    // changes the tree's too.
    GridListDblClick(sender);
}

void TGuideForm::FormKeyPress(QObject* sender, QChar& key)
{
    // Does nothing here; TfrmGuide overrides it to answer Enter and Esc.
    Q_UNUSED(sender);
    Q_UNUSED(key);
}

void TGuideForm::toggleSplitter(vcl::Component* component)
{
    auto* splitter = qobject_cast<vcl::CxSplitter*>(component);
    if (!splitter)
        return;
    // Any state other than closed leads to closing.
    if (splitter->state() == vcl::ssClosed)
        splitter->openSplitter();
    else
        splitter->closeSplitter();
}

void TGuideForm::dxOutlookDetailsClick(QObject* sender)
{
    Q_UNUSED(sender);
    toggleSplitter(findComponent(QStringLiteral("cxSplitterBottom")));
}

void TGuideForm::dxOutlookViewClick(QObject* sender)
{
    Q_UNUSED(sender);
    toggleSplitter(findComponent(QStringLiteral("cxSplitterView")));
}

void TGuideForm::GroupsTreeListKeyDown(QObject* sender, int& key, int shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(key);
    Q_UNUSED(shift);
}

void TGuideForm::StayOnTopExecute(QObject* sender)
{
    Q_UNUSED(sender);
}

void registerFieldLinkClass()
{
    // Only getters are given: scripts read a link through these properties and do not set it.
    rtti::ClassBinding<FieldLink>(QStringLiteral("TFieldLink"), QStringLiteral("TObject"))
        .property("DataSet", &FieldLink::dataSet)
        .property("FieldName", &FieldLink::fieldName)
        .property("Field", &FieldLink::field)
        .property("SQLName", &FieldLink::sqlName);
}

} // namespace vmo::templates
