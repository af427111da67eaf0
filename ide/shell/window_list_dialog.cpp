/*
 * Lists the given titles and accepts one through OK or a double-click, after which the caller
 * reads its row from chosenRow().
 */
#include "ide/shell/window_list_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vmo::ide {

WindowListDialog::WindowListDialog(const QStringList& titles, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WindowList"));
    setWindowTitle(tr("Окна"));
    m_list = new QListWidget(this);
    m_list->addItems(titles);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // OK without a click therefore yields row 0; an empty list keeps -1.
    m_list->setCurrentRow(0);
}

int WindowListDialog::chosenRow() const
{
    // The row is the same after Cancel, so check the dialog's result first.
    return m_list->currentRow();
}

} // namespace vmo::ide
