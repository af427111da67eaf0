#pragma once
// What the four reference-book forms share (Tfrmtreeguide, TfrmGuide, TfrmTreeGuidsim,
// TfrmGuideExt): their parts are found by fixed component names at each use (ignoring case;
// a missing part skips the step that needs it), the search condition and the fragment bound
// to :SEARCHTEXT at every open, the field list of the search panel, the pick-mode close
// rules, and the handlers the initial layouts bind, which scripts may also call.

#include "framework/run/kx_form.h"

#include "platform/db/data/dataset.h"

#include <QPointer>

#include <vector>

namespace vmo::templates {

// An entry of the search field list: the field by its data set and name (found again when
// the data set rebuilds its fields), and its SQL name as the data set's statement has it.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(db::DataSet* dataSet, const QString& fieldName, const QString& sqlName, QObject* parent);
    db::DataSet* dataSet() const { return m_dataSet.data(); }
    QString fieldName() const { return m_fieldName; }
    // The field as the data set has it now (null while it has none of that name).
    db::Field* field() const;
    // The column's SQL name ("G.NAME"): the field's own while it exists, else the one it had.
    QString sqlName() const;

private:
    QPointer<db::DataSet> m_dataSet;
    QString m_fieldName;
    QString m_sqlName;
};

class TGuideForm : public kx::TKXForm {
    Q_OBJECT
public:
    ~TGuideForm() override;

    // The language's texts of this form class (after the base form's own).
    void SetResources(int lang) override;
    // "<SQL name of the chosen field> CONTAINING :SEARCHTEXT", or empty without a chosen field.
    QString GetSearchtext() override;
    // The pick-mode rules around the form's own close query.
    bool closeQuery() override;

    // The trimmed text of cxSearchText: what :SEARCHTEXT takes at every open.
    QString searchFragment() const;
    // Whether the form is in pick mode (ModalPanel shown).
    bool pickMode() const;
    // The form class whose texts and rules apply (the registered name).
    QString templateClass() const;

    // Handlers the initial layouts bind; scripts may call them.
    void PrintExecute(QObject* sender);
    void AddRootAfterExecute(QObject* sender);
    void AddSubAfterExecute(QObject* sender);
    void EditNodeAfterExecuteAsk(QObject* sender, bool& accept);
    void AddRootBeforeExecuteAsk(QObject* sender, bool& allow);
    virtual void GridListDblClick(QObject* sender);
    void GroupsTreeListDblClick(QObject* sender);
    virtual void FormKeyPress(QObject* sender, QChar& key);
    void dxOutlookDetailsClick(QObject* sender);
    void dxOutlookViewClick(QObject* sender);
    void GroupsTreeListKeyDown(QObject* sender, int& key, int shift);
    void StayOnTopExecute(QObject* sender);

    void loaded() override;

protected:
    explicit TGuideForm(QObject* owner);
    // Clears the field list and fills it from the visible string columns of GridList.
    void buildFieldList();
    bool fieldListEmpty() const;
    // The data set whose rows OK needs (the list's; the groups' in TfrmTreeGuidsim).
    virtual db::DataSet* pickDataSet() const;
    // Whether the form has the list OK picks from (then OK needs a row of pickDataSet()).
    virtual bool hasPickList() const;
    // What the class's construction adds once its stream is read.
    virtual void afterLoad();
    // Focuses the groups tree and opens its in-place editor on the current group.
    void editGroupInPlace();
    static void toggleSplitter(vcl::Component* splitter);

private:
    void bindFormHandlers();
    void watchDataSets();
    std::vector<QPointer<db::DataSet>> m_watched;
};

// Registers FieldLink for scripts ("TFieldLink").
void registerFieldLinkClass();

} // namespace vmo::templates
