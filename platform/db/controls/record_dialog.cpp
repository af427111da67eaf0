/*
 * Builds a modal form for the row being edited, runs it and reports whether the row was posted.
 * The editors work on the data set directly through a temporary DataSource, so nothing is copied
 * back at the end. The data set has to be in edit or insert state beforehand, and after a cancel
 * it is still in the caller's hands.
 */
#include "platform/db/controls/record_dialog.h"

#include "platform/db/controls/db_editors.h"
#include "platform/db/controls/grid.h"

#include "platform/base/prompter.h"
#include "platform/vcl/application.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <memory>

namespace vmo::db {

namespace {

// Picks the editor by the field's kind; kinds without a case of their own, numbers included, get a
// plain text edit. The owner given here deletes the editor.
DBEditor* editorFor(Field* f, vcl::Component* owner)
{
    switch (f->kind()) {
    case client::ValueKind::TextBlob:
        return new DBMemo(owner);
    case client::ValueKind::Boolean:
        return new DBCheckBox(owner);
    case client::ValueKind::Date:
        return new DBDateEdit(owner);
    default:
        return new DBTextEdit(owner);
    }
}

class RecordDialog : public QDialog {
public:
    explicit RecordDialog(DataSet* ds) : m_ds(ds) { }
    // Closing depends on the post: on an exception the base accept() is not reached, so exec()
    // goes on and the user can correct the row and press OK again.
    void accept() override
    {
        QString message;
        QString cls;
        try {
            m_ds->post();
        } catch (...) {
            vcl::Application::describe(std::current_exception(), message, cls);
            Prompter::current().MessageDlg(message, MsgDlgType::mtError, mbOK);
            return;
        }
        QDialog::accept();
    }

private:
    DataSet* m_ds;
};

} // namespace

bool runRecordDialog(DataSet* ds, const QString& caption, vcl::Component* gridView)
{
    // Without a row in edit or insert state there is nothing to post, so no dialog is shown.
    if (!ds || (ds->state() != dsEdit && ds->state() != dsInsert))
        return false;
    std::vector<std::pair<Field*, QString>> fields;
    if (auto* view = qobject_cast<GridTableView*>(gridView)) {
        for (int i = 0; i < view->columnCount(); ++i) {
            GridColumn* c = view->column(i);
            if (c && c->visible())
                if (Field* f = ds->findField(c->fieldName()))
                    fields.emplace_back(f, c->caption().isEmpty() ? f->displayLabel() : c->caption());
        }
    }
    // Also reached when a grid view was given but none of its visible columns matches a field.
    if (fields.empty())
        for (Field* f : ds->fields())
            if (f->visible() && f->kind() != client::ValueKind::BinaryBlob)
                fields.emplace_back(f, f->displayLabel());

    RecordDialog dialog(ds);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Declared after the dialog, so if an exception cuts the function short the editors still go
    // first.
    auto owner = std::make_unique<vcl::Component>();
    auto* source = new DataSource(owner.get());
    source->setDataSet(ds);
    for (const auto& [f, label] : fields) {
        DBEditor* e = editorFor(f, owner.get());
        e->dataBinding()->setDataField(f->fieldName());
        e->dataBinding()->setDataSource(source);
        e->properties()->readOnly = f->readOnly();
        form->addRow(label, e->widget());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const bool ok = dialog.exec() == QDialog::Accepted;
    owner.reset(); // the editors go before their widgets' dialog
    return ok;
}

} // namespace vmo::db
