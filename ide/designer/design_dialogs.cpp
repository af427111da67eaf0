/*
 * Builds the small modal forms in which the user picks alignment, sizes, a scale or an order, and
 * turns the widgets' state back into plain values. The radio dialogs share one scheme:
 * radioGroup() numbers the buttons by their place in the list, and that number is cast straight to
 * the enum the caller reads. A caller may preset a choice, runs the dialog, and reads the getters
 * after it is accepted. Nothing here changes a component; OrderDialog only hands back its pointers
 * in a new order.
 */
#include "ide/designer/design_dialogs.h"

#include "platform/vcl/component.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// Gives each button its index in choices as group id, so the order of the texts is what ties a
// button to an enum value. The list must not be empty, because button 0 is checked without a test.
// The checked default also means checkedId() doesn't return -1.
QGroupBox* radioGroup(const QString& title, const QStringList& choices, QButtonGroup* group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < choices.size(); ++i) {
        auto* b = new QRadioButton(choices[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return box;
}

// The translation context is spelled out because a free function has no tr() of its own.
QDialogButtonBox* okCancel(QDialog* d)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("vmo::ide::DesignDialogs", "Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

} // namespace

// Inserting or moving a text in either list shifts the ids after it, so the lists must stay in
// step with HorizontalAlign and VerticalAlign.
AlignDialog::AlignDialog(QWidget* parent) : QDialog(parent), m_h(new QButtonGroup(this)), m_v(new QButtonGroup(this))
{
    setWindowTitle(tr("Выравнивание"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(radioGroup(tr("По горизонтали"),
                              { tr("Без изменения"), tr("Левые края"), tr("Центры"), tr("Правые края"), tr("Равные интервалы"), tr("По центру окна") },
                              m_h, this));
    row->addWidget(radioGroup(tr("По вертикали"),
                              { tr("Без изменения"), tr("Верхние края"), tr("Центры"), tr("Нижние края"), tr("Равные интервалы"), tr("По центру окна") },
                              m_v, this));
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
}

HorizontalAlign AlignDialog::horizontal() const { return HorizontalAlign(m_h->checkedId()); }
VerticalAlign AlignDialog::vertical() const { return VerticalAlign(m_v->checkedId()); }

// Needs a button for the value passed: button() returns null for an unknown id.
void AlignDialog::setChoice(HorizontalAlign h, VerticalAlign v)
{
    m_h->button(int(h))->setChecked(true);
    m_v->button(int(v))->setChecked(true);
}

SizeDialog::SizeDialog(QWidget* parent)
    : QDialog(parent), m_w(new QButtonGroup(this)), m_h(new QButtonGroup(this)), m_wValue(new QSpinBox(this)), m_hValue(new QSpinBox(this))
{
    setWindowTitle(tr("Размер"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const QStringList choices = { tr("Без изменения"), tr("Уменьшить до наименьшего"), tr("Увеличить до наибольшего"), tr("Точно:") };
    // Runs the same setup for width and height. The spin box starts as a child of the dialog, and
    // adding it to the group's layout moves it into the box, below the radio buttons.
    for (auto [group, spin, title] : { std::tuple { m_w, m_wValue, tr("Ширина") }, std::tuple { m_h, m_hValue, tr("Высота") } }) {
        QGroupBox* box = radioGroup(title, choices, group, this);
        spin->setRange(0, 32767);
        box->layout()->addWidget(spin);
        row->addWidget(box);
    }
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
}

// The number is returned whatever the mode. With the last button checked and 120 in the spin box,
// the result is mode 3 with value 120.
SizeRequest SizeDialog::width() const { return SizeRequest { SizeRequest::Mode(m_w->checkedId()), m_wValue->value() }; }
SizeRequest SizeDialog::height() const { return SizeRequest { SizeRequest::Mode(m_h->checkedId()), m_hValue->value() }; }

void SizeDialog::setChoice(const SizeRequest& w, const SizeRequest& h)
{
    m_w->button(int(w.mode))->setChecked(true);
    m_h->button(int(h.mode))->setChecked(true);
    m_wValue->setValue(w.value);
    m_hValue->setValue(h.value);
}

ScaleDialog::ScaleDialog(QWidget* parent) : QDialog(parent), m_percent(new QSpinBox(this))
{
    setWindowTitle(tr("Масштаб"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Масштаб, %:"), this));
    // The range comes first: a new QSpinBox stops at 99, so setting 100 before this would leave
    // 99.
    m_percent->setRange(25, 400);
    m_percent->setValue(100);
    row->addWidget(m_percent);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
}

int ScaleDialog::percent() const { return m_percent->value(); }
// The spin box clamps the value to its range, so 500 becomes 400.
void ScaleDialog::setPercent(int p) { m_percent->setValue(p); }

OrderDialog::OrderDialog(const QString& title, const QString& label, const std::vector<vcl::Component*>& items, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_items(items)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    auto* row = new QHBoxLayout;
    for (size_t i = 0; i < items.size(); ++i) {
        // Passing m_list as the parent appends the row. Its index in m_items is stored with it, so
        // the row can be traced to its component after moves, even when texts are equal.
        auto* it = new QListWidgetItem(QStringLiteral("%1: %2").arg(items[i]->name(), items[i]->className()), m_list);
        it->setData(Qt::UserRole, int(i));
    }
    if (!items.empty())
        m_list->setCurrentRow(0);
    row->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* up = new QPushButton(tr("Вверх"), this);
    auto* down = new QPushButton(tr("Вниз"), this);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
    // With no current row currentRow() is -1, which moveRow() ignores.
    connect(up, &QPushButton::clicked, this, [this] { moveRow(m_list->currentRow(), -1); });
    connect(down, &QPushButton::clicked, this, [this] { moveRow(m_list->currentRow(), 1); });
    resize(320, 360);
}

void OrderDialog::moveRow(int row, int delta)
{
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // takeItem() hands the item over to the caller and insertItem() gives it back to the list.
    // With rows A, B, C, moving row 0 by 1 takes A out and inserts it at 1, giving B, A, C.
    QListWidgetItem* it = m_list->takeItem(row);
    m_list->insertItem(to, it);
    m_list->setCurrentRow(to);
}

// Walks the rows as they stand now and looks each component up by its stored index; m_items itself
// keeps the starting order.
std::vector<vcl::Component*> OrderDialog::order() const
{
    std::vector<vcl::Component*> out;
    for (int i = 0; i < m_list->count(); ++i)
        out.push_back(m_items[size_t(m_list->item(i)->data(Qt::UserRole).toInt())]);
    return out;
}

} // namespace vmo::ide
