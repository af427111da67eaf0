/*
 * Edits the order and visibility of the palette's pages and classes as a working copy and writes
 * it back on apply(). Page order and page visibility live in the rows of PageList itself. Hidden
 * classes are kept in m_hiddenClasses, because ClassList holds just the classes of the selected
 * page and is refilled on each change of page. arrangement() joins both halves, and the two free
 * functions carry the result to and from the settings.
 */
#include "ide/designer/part/palette_options_page.h"

#include "ide/core/settings_store.h"
#include "ide/palette/component_icons.h"

#include "platform/vcl/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vmo::ide {

// An empty variant converts to an empty list, so nothing is hidden and no order is prescribed by
// it.
PaletteArrangement readPaletteArrangement(const SettingsStore& store)
{
    PaletteArrangement a;
    a.pageOrder = store.read(QStringLiteral("Palette/PageOrder")).toStringList();
    a.hiddenPages = store.read(QStringLiteral("Palette/HiddenPages")).toStringList();
    a.hiddenClasses = store.read(QStringLiteral("Palette/HiddenClasses")).toStringList();
    return a;
}

void writePaletteArrangement(SettingsStore& store, const PaletteArrangement& a)
{
    store.write(QStringLiteral("Palette/PageOrder"), a.pageOrder);
    store.write(QStringLiteral("Palette/HiddenPages"), a.hiddenPages);
    store.write(QStringLiteral("Palette/HiddenClasses"), a.hiddenClasses);
    store.flush();
}

// The hidden classes are copied from the palette, so ticks changed here do not reach it before
// apply().
PaletteOptionsPage::PaletteOptionsPage(PaletteWidget& palette, SettingsStore& store, QWidget* parent)
    : OptionsPage(parent)
    , m_palette(palette)
    , m_store(store)
    , m_hiddenClasses(palette.arrangement().hiddenClasses)
{
    setObjectName(QStringLiteral("PaletteOptionsPage"));
    PageList = new QListWidget(this);
    PageList->setObjectName(QStringLiteral("PageList"));
    ClassList = new QListWidget(this);
    ClassList->setObjectName(QStringLiteral("ClassList"));
    ClassList->setIconSize(QSize(24, 24));
    UpButton = new QPushButton(tr("Вверх"), this);
    DownButton = new QPushButton(tr("Вниз"), this);
    const PaletteArrangement& current = palette.arrangement();
    // arrangedPages supplies the rows in their present order; hidden pages are among them when
    // listed, shown without a tick.
    for (const QString& page : palette.arrangedPages()) {
        auto* row = new QListWidgetItem(page, PageList);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(current.hiddenPages.contains(page) ? Qt::Unchecked : Qt::Checked);
    }
    auto* pages = new QVBoxLayout;
    pages->addWidget(new QLabel(tr("Страницы:"), this));
    pages->addWidget(PageList, 1);
    auto* moves = new QHBoxLayout;
    moves->addWidget(UpButton);
    moves->addWidget(DownButton);
    pages->addLayout(moves);
    auto* classes = new QVBoxLayout;
    classes->addWidget(new QLabel(tr("Компоненты:"), this));
    classes->addWidget(ClassList, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(pages, 1);
    layout->addLayout(classes, 1);
    connect(PageList, &QListWidget::currentRowChanged, this, &PaletteOptionsPage::showClasses);
    connect(ClassList, &QListWidget::itemChanged, this, [this] { keepClasses(); });
    connect(UpButton, &QPushButton::clicked, this, [this] { movePage(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { movePage(1); });
    // Comes after the connections on purpose: moving from no row to row 0 emits currentRowChanged,
    // which fills the class list and sets the buttons for the first time.
    PageList->setCurrentRow(0);
}

void PaletteOptionsPage::showClasses()
{
    // Filling emits itemChanged for the new rows. A row that has no check state yet reads as
    // unchecked, so without this flag keepClasses would record its class as hidden.
    m_filling = true;
    ClassList->clear();
    if (QListWidgetItem* page = PageList->currentItem())
        for (const vcl::PaletteEntry& e : vcl::ComponentPalette::instance().entries(page->text())) {
            auto* row = new QListWidgetItem(classIcon(e.className, 24), e.className, ClassList);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(m_hiddenClasses.contains(e.className) ? Qt::Unchecked : Qt::Checked);
        }
    m_filling = false;
    // The end rows cannot move further: of three pages, row 0 enables only Down and row 2 only Up.
    // With no row selected both are off.
    UpButton->setEnabled(PageList->currentRow() > 0);
    DownButton->setEnabled(PageList->currentRow() >= 0 && PageList->currentRow() < PageList->count() - 1);
}

// Rereads the whole visible list after a tick changes. Names of classes on other pages stay in
// m_hiddenClasses untouched.
void PaletteOptionsPage::keepClasses()
{
    if (m_filling)
        return;
    for (int i = 0; i < ClassList->count(); ++i) {
        const QString name = ClassList->item(i)->text();
        // Removing the name before it may be added again keeps it from being listed twice.
        m_hiddenClasses.removeAll(name);
        if (ClassList->item(i)->checkState() != Qt::Checked)
            m_hiddenClasses << name;
    }
}

// Moves the row with its tick, so visibility follows the page. From row 2, -1 leads to row 1; a
// target outside the list or a missing selection is ignored.
void PaletteOptionsPage::movePage(int delta)
{
    const int from = PageList->currentRow();
    const int to = from + delta;
    if (from < 0 || to < 0 || to >= PageList->count())
        return;
    // takeItem hands the row over to the caller, and insertItem gives it back to the list. Taking
    // it out also shifts the selection, which is why the row is selected again.
    QListWidgetItem* row = PageList->takeItem(from);
    PageList->insertItem(to, row);
    PageList->setCurrentRow(to);
}

PaletteArrangement PaletteOptionsPage::arrangement() const
{
    PaletteArrangement a;
    for (int i = 0; i < PageList->count(); ++i) {
        a.pageOrder << PageList->item(i)->text();
        if (PageList->item(i)->checkState() != Qt::Checked)
            a.hiddenPages << PageList->item(i)->text();
    }
    a.hiddenClasses = m_hiddenClasses;
    return a;
}

void PaletteOptionsPage::apply()
{
    const PaletteArrangement a = arrangement();
    // An unchanged arrangement neither resets the palette nor touches the settings.
    if (a == m_palette.arrangement())
        return;
    m_palette.setArrangement(a);
    writePaletteArrangement(m_store, a);
}

} // namespace vmo::ide
