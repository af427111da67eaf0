/*
 * Shows captions in a list and lets the user move the current line one place up or down. The list
 * widget itself holds the order: the constructor fills it, moveCurrent rearranges its items and
 * captions() reads them back from top to bottom. A change of the current row leads to
 * updateButtons, so a button is enabled only while its move is possible.
 */
#include "ide/admin/creation_order_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vmo::ide {

CreationOrderDialog::CreationOrderDialog(const QStringList& captions, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CreationOrderDialog"));
    setWindowTitle(tr("Порядок создания"));
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItems(captions);
    m_list->setCurrentRow(captions.isEmpty() ? -1 : 0);
    m_up = new QPushButton(tr("Вверх"), this);
    m_down = new QPushButton(tr("Вниз"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    auto* side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    updateButtons();
    resize(320, 300);
}

QStringList CreationOrderDialog::captions() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

bool CreationOrderDialog::moveCurrent(int delta)
{
    const int row = m_list->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_list->count())
        return false;
    // takeItem hands ownership of the item to the caller and shifts the current row, so both rows
    // are worked out beforehand. With three lines, row 0 and delta 1, the item leaves row 0 and
    // goes in at row 1 of the remaining two, between them.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
    updateButtons();
    return true;
}

void CreationOrderDialog::updateButtons()
{
    const int row = m_list->currentRow();
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_list->count());
}

} // namespace vmo::ide
