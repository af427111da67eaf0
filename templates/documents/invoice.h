#pragma once
// TfrmInvoice: a document form. A header (DocTitle) over its lines (DocInside), edited
// together and saved or cancelled as one; the settings object InvoiceParams that scripts
// fill; the question whether to save a changed document when its window closes.
//
// Closing never loses posted rows silently: a document that is Edited, or whose update
// transaction holds posted and uncommitted rows, is asked about (in every kind of window,
// not only as an MDI child). Yes runs SaveAction and commits what is still pending; No runs
// CancelAction and rolls back what is still pending; Cancel keeps the window open. Without
// AskSaveInvoice nothing is asked, as the application chose.

#include "templates/guides/guide_form.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/persistent.h"

#include <QPointer>

namespace vmo::templates {

class TfrmInvoice;

class TInvoiceParams : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInvoiceParams(QObject* parent = nullptr) : vcl::Persistent(parent) { }

    bool Edited() const { return m_edited; }
    void SetEdited(bool on) { m_edited = on; }
    bool AskSaveInvoice() const { return m_ask; }
    void SetAskSaveInvoice(bool on) { m_ask = on; }
    vcl::Action* SaveAction() const { return m_save.data(); }
    void SetSaveAction(vcl::Action* a) { m_save = a; }
    vcl::Action* CancelAction() const { return m_cancel.data(); }
    void SetCancelAction(vcl::Action* a) { m_cancel = a; }
    bool CycleAppend() const { return m_cycleAppend; }
    void SetCycleAppend(bool on);
    vcl::Action* CycleAppendAction() const { return m_cycleAction.data(); }
    void SetCycleAppendAction(vcl::Action* a);
    bool AutoSaveInvoice() const { return m_autoSave; }
    void SetAutoSaveInvoice(bool on) { m_autoSave = on; }

    // Copies the seven settings of another TInvoiceParams (not the form it belongs to); any
    // other source raises "Cannot assign".
    void Assign(QObject* source);

    TfrmInvoice* form() const { return m_form.data(); }
    void setForm(TfrmInvoice* f) { m_form = f; }

private:
    QObject* docInside() const;
    bool m_edited = false;
    bool m_ask = true;
    bool m_cycleAppend = false;
    bool m_autoSave = false;
    QPointer<vcl::Action> m_save;
    QPointer<vcl::Action> m_cancel;
    QPointer<vcl::Action> m_cycleAction;
    QPointer<TfrmInvoice> m_form;
};

class TfrmInvoice : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmInvoice(QObject* owner = nullptr);
    ~TfrmInvoice() override;

    TInvoiceParams* InvoiceParams() const { return m_params; }
    void SetInvoiceParams(TInvoiceParams* p); // copies; the form keeps its own object

    void SetResources(int lang) override;
    // The save question, then the form's own close query (which runs in every case).
    bool closeQuery() override;
    int language() const { return m_lang; }
    // The question in the language last given to SetResources (English past 2).
    QString saveQuestion() const;
    // Posted rows not committed yet, or a row being edited, in the header or the lines.
    bool hasPendingRows() const;

    void DocSaveByEditedUpdate(QObject* sender);
    void DocCancelByEditedUpdate(QObject* sender);
    void DocPrintByEditedUpdate(QObject* sender);
    void DcoCloseExecute(QObject* sender);

protected:
    void afterLoad() override;

private:
    // Posts open edits and commits (save) or cancels them and rolls back (discard) whatever
    // the document's data sets still hold.
    void finishPending(bool save);
    TInvoiceParams* m_params;
    int m_lang = 0;
};

// Registers TInvoiceParams and TfrmInvoice's members for scripts and streams.
void registerInvoiceClasses();

} // namespace vmo::templates
