/*
 * Decides what happens to an invoice's unsaved changes when its window closes, and holds the
 * settings that steer this. TInvoiceParams stores the flags and actions and passes the cycle
 * settings on to the component named DocInside. On closing, TfrmInvoice asks whether to save, runs
 * the configured save or cancel action, and then finishes what is left in DocInside, DocTitle and
 * their update transactions. Rows are always posted or cancelled before the transactions are
 * committed or rolled back. The remaining handlers enable actions according to the Edited flag.
 */
#include "templates/documents/invoice.h"

#include "templates/guides/guide_images.h"
#include "templates/texts/guide_texts.h"

#include "platform/base/prompter.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/dispatch.h"
#include "platform/vcl/imagelist.h"

#include <vector>

namespace vmo::templates {

// ---- settings

QObject* TInvoiceParams::docInside() const
{
    // Looked up by name on each call, so a component that is added later or replaced is found
    // without any cached pointer. A null result passes through the callers' qobject_cast and ends
    // as "nothing to do".
    return m_form ? m_form->findComponent(QStringLiteral("DocInside")) : nullptr;
}

void TInvoiceParams::SetCycleAppend(bool on)
{
    // The flag is kept in every case, but DocInside receives it only while a cycle action is set.
    m_cycleAppend = on;
    if (m_cycleAction)
        if (auto* ds = qobject_cast<db::DataSet*>(docInside()))
            ds->setCycleAppend(on);
}

void TInvoiceParams::SetCycleAppendAction(vcl::Action* a)
{
    m_cycleAction = a;
    if (a)
        if (auto* ds = qobject_cast<db::DataSet*>(docInside()))
            ds->setCycleAction(a);
}

void TInvoiceParams::Assign(QObject* source)
{
    auto* other = qobject_cast<TInvoiceParams*>(source);
    // The check precedes the first assignment, so a refused source leaves the settings unchanged.
    // A null source is reported as "Cannot assign a nil to a TInvoiceParams".
    if (!other) {
        const QString from = source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil");
        throw rtti::Error(QStringLiteral("Cannot assign a %1 to a TInvoiceParams").arg(from));
    }
    if (other == this)
        return;
    // The form pointer is not copied: these settings keep acting on their own form's DocInside,
    // not on that of the source.
    m_edited = other->m_edited;
    m_ask = other->m_ask;
    m_save = other->m_save;
    m_cancel = other->m_cancel;
    m_cycleAppend = other->m_cycleAppend;
    m_cycleAction = other->m_cycleAction;
    m_autoSave = other->m_autoSave;
}

// ---- the form

TfrmInvoice::TfrmInvoice(QObject* owner) : TGuideForm(owner), m_params(new TInvoiceParams(this))
{
    // Gives the settings the form in which docInside() searches; without it the cycle settings
    // would reach no data set.
    m_params->setForm(this);
}

TfrmInvoice::~TfrmInvoice() = default;

void TfrmInvoice::SetInvoiceParams(TInvoiceParams* p)
{
    // The values are copied into the form's own object, so m_params stays the same pointer and
    // null changes nothing.
    if (p)
        m_params->Assign(p);
}

void TfrmInvoice::afterLoad()
{
    fillGuideImages(comp<vcl::ImageList>(QStringLiteral("ToolsImages")));
}

void TfrmInvoice::SetResources(int lang)
{
    kx::TKXForm::SetResources(lang);
    // Kept even when it lies outside 0 to 2. In that case no texts are applied and saveQuestion()
    // falls back to English.
    m_lang = lang;
    if (lang >= 0 && lang <= 2)
        applyTexts(this, templateClass(), lang);
}

QString TfrmInvoice::saveQuestion() const
{
    switch (m_lang) {
    case 0: return QStringLiteral("Документ был изменен. Сохранить?");
    case 1: return QStringLiteral("Документ було змінено. Зберегти?");
    default: return QStringLiteral("Invoice has been changed? Save?");
    }
}

namespace {

std::vector<db::DataSet*> documentSets(const TfrmInvoice* form)
{
    std::vector<db::DataSet*> sets;
    // Lines first: they are posted before, and cancelled before, their header.
    for (const char* name : { "DocInside", "DocTitle" })
        if (auto* ds = form->comp<db::DataSet>(QString::fromLatin1(name)))
            sets.push_back(ds);
    return sets;
}

std::vector<db::Transaction*> updateTransactions(const std::vector<db::DataSet*>& sets)
{
    std::vector<db::Transaction*> list;
    // Both data sets may share one transaction, and the search by pointer then lists it once. Two
    // sets on the same transaction give a list of one, so it is finished a single time.
    for (db::DataSet* ds : sets)
        if (db::Transaction* t = ds->updateTransaction(); t && std::find(list.begin(), list.end(), t) == list.end())
            list.push_back(t);
    return list;
}

} // namespace

bool TfrmInvoice::hasPendingRows() const
{
    // Changes can wait in two places: in a row still being edited or inserted, or already posted
    // in a transaction that is not committed. Either one is enough for true.
    const auto sets = documentSets(this);
    for (db::DataSet* ds : sets)
        if (ds->state() == db::dsEdit || ds->state() == db::dsInsert)
            return true;
    for (db::Transaction* t : updateTransactions(sets))
        if (t->active() && t->hasPendingChanges())
            return true;
    return false;
}

void TfrmInvoice::finishPending(bool save)
{
    const auto sets = documentSets(this);
    // The rows must come first: a commit made before post() would not include them. If post()
    // throws, the function ends here and no commit is reached.
    for (db::DataSet* ds : sets)
        if (ds->state() == db::dsEdit || ds->state() == db::dsInsert) {
            if (save)
                ds->post();
            else
                ds->cancel();
        }
    for (db::Transaction* t : updateTransactions(sets)) {
        // Asked only now, after the loop above, so changes that the posts have just added to the
        // transaction are seen.
        if (!t->active() || !t->hasPendingChanges())
            continue;
        if (save)
            t->commit();
        else
            t->rollback();
    }
}

bool TfrmInvoice::closeQuery()
{
    bool allowed = true;
    // With AskSaveInvoice off, nothing is asked and this function neither saves nor discards
    // anything. Otherwise the Edited flag or a pending row is enough to raise the question.
    if (m_params->AskSaveInvoice() && (m_params->Edited() || hasPendingRows())) {
        const int answer = Prompter::current().MessageDlg(saveQuestion(), MsgDlgType::mtConfirmation, mbYesNoCancel);
        if (answer == mrYes) {
            if (vcl::Action* a = m_params->SaveAction())
                a->execute();
            // What the save action left (or all of it, without one) is committed now; an error
            // propagates and the window stays open with the rows kept.
            finishPending(true);
        } else if (answer == mrNo) {
            if (vcl::Action* a = m_params->CancelAction())
                a->execute();
            // Cancels the rows and rolls back the transactions that the cancel action left open,
            // or all of them when no action is set.
            finishPending(false);
        } else {
            // Any answer other than Yes or No, including Cancel, keeps the window open and the
            // changes as they are.
            allowed = false;
        }
    }
    // The form's own close query runs in every case.
    const bool own = TGuideForm::closeQuery();
    // The base result is fetched into a variable first, because `allowed &&
    // TGuideForm::closeQuery()` would skip that call after Cancel.
    return allowed && own;
}

void TfrmInvoice::DocSaveByEditedUpdate(QObject* sender)
{
    if (auto* a = qobject_cast<vcl::Action*>(sender))
        a->setEnabled(m_params->Edited());
}

void TfrmInvoice::DocCancelByEditedUpdate(QObject* sender)
{
    if (auto* a = qobject_cast<vcl::Action*>(sender))
        a->setEnabled(m_params->Edited());
}

void TfrmInvoice::DocPrintByEditedUpdate(QObject* sender)
{
    // The reverse of the save and cancel handlers: printing becomes available only when no edit is
    // flagged.
    if (auto* a = qobject_cast<vcl::Action*>(sender))
        a->setEnabled(!m_params->Edited());
}

void TfrmInvoice::DcoCloseExecute(QObject* sender)
{
    Q_UNUSED(sender);
    close();
}

void registerInvoiceClasses()
{
    rtti::ClassBinding<TInvoiceParams>(QStringLiteral("TInvoiceParams"), QStringLiteral("TPersistent"))
        .factory([](QObject*, rtti::CallArgs&) -> QObject* { return new TInvoiceParams(nullptr); })
        .property("Edited", &TInvoiceParams::Edited, &TInvoiceParams::SetEdited)
        .defaultValue(false)
        .property("AskSaveInvoice", &TInvoiceParams::AskSaveInvoice, &TInvoiceParams::SetAskSaveInvoice)
        .defaultValue(true)
        .property("SaveAction", &TInvoiceParams::SaveAction, &TInvoiceParams::SetSaveAction)
        .property("CancelAction", &TInvoiceParams::CancelAction, &TInvoiceParams::SetCancelAction)
        .property("CycleAppend", &TInvoiceParams::CycleAppend, &TInvoiceParams::SetCycleAppend)
        .defaultValue(false)
        .property("CycleAppendAction", &TInvoiceParams::CycleAppendAction, &TInvoiceParams::SetCycleAppendAction)
        .property("AutoSaveInvoice", &TInvoiceParams::AutoSaveInvoice, &TInvoiceParams::SetAutoSaveInvoice)
        .defaultValue(false)
        .method("Assign", &TInvoiceParams::Assign);
}

} // namespace vmo::templates
