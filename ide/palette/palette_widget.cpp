/*
 * Shows the registry's palette pages as tabs with a checkable button per class, and keeps the name
 * of the chosen class. A change in the registry and a new arrangement both end in rebuild(), which
 * throws all pages away, makes them again and then restores the page in front and the choice where
 * they still exist. Clicks and selectClass() go through choose(), which emits classSelected only
 * when the name changes. Each button's object name is its class name, and lookups rely on that.
 * The library's own classes are put in the registry separately, once per process.
 */
#include "ide/palette/palette_widget.h"

#include "ide/palette/component_icons.h"

#include "platform/vcl/palette.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QToolButton>

namespace vmo::ide {

namespace {
constexpr int ButtonSize = 30;
constexpr int IconSize = 24;
}

PaletteWidget::PaletteWidget(QWidget* parent) : QWidget(parent), m_tabs(new QTabWidget(this)), m_arrow(new QToolButton(this)), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("DCComponentPalette"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_arrow->setCheckable(true);
    m_arrow->setChecked(true);
    m_arrow->setText(QStringLiteral("↖"));
    m_arrow->setToolTip(tr("Выбор"));
    m_arrow->setFixedSize(ButtonSize, ButtonSize * 2);
    // The arrow shares the exclusive group with the class buttons, so checking one releases the
    // other.
    m_group->addButton(m_arrow);
    m_group->setExclusive(true);
    layout->addWidget(m_arrow, 0, Qt::AlignBottom);
    layout->addWidget(m_tabs, 1);
    m_tabs->setDocumentMode(true);
    connect(m_arrow, &QToolButton::clicked, this, [this] { choose(QString()); });
    connect(&vcl::ComponentPalette::instance(), &vcl::ComponentPalette::changed, this, &PaletteWidget::rebuild);
    rebuild();
}

void PaletteWidget::rebuild()
{
    // Both are read before the tabs go, since removing tabs changes the current index.
    const QString keep = m_selected;
    const QString page = m_tabs->currentIndex() >= 0 ? m_tabs->tabText(m_tabs->currentIndex()) : QString();
    for (QAbstractButton* b : m_group->buttons())
        if (b != m_arrow)
            m_group->removeButton(b);
    // removeTab() only takes the page out of the tab widget; deleting it also deletes its buttons
    // and their connections.
    while (m_tabs->count() > 0) {
        QWidget* w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete w;
    }
    vcl::ComponentPalette& palette = vcl::ComponentPalette::instance();
    QStringList pages = arrangedPages();
    pages.removeIf([this](const QString& name) { return m_arrangement.hiddenPages.contains(name); });
    // The pictures of the page in front are drawn ahead, while the window is still being built.
    const QString front = pages.contains(page) ? page : pages.value(0);
    QStringList frontClasses;
    for (const vcl::PaletteEntry& e : palette.entries(front))
        if (!m_arrangement.hiddenClasses.contains(e.className))
            frontClasses << e.className;
    // Null when the front page shows no class; classIcon() then gets the same null as for the
    // other pages.
    const auto ahead = frontClasses.isEmpty() ? nullptr : std::make_shared<const DrawnClassPictures>(frontClasses, IconSize);
    for (const QString& name : pages) {
        auto* strip = new QWidget;
        strip->setObjectName(name);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(1);
        for (const vcl::PaletteEntry& e : palette.entries(name)) {
            if (m_arrangement.hiddenClasses.contains(e.className))
                continue;
            auto* b = new QToolButton(strip);
            b->setObjectName(e.className);
            b->setCheckable(true);
            b->setAutoRaise(true);
            b->setIcon(classIcon(e.className, IconSize, name == front ? ahead : nullptr));
            b->setIconSize(QSize(IconSize, IconSize));
            b->setFixedSize(ButtonSize, ButtonSize);
            b->setToolTip(e.className);
            m_group->addButton(b);
            row->addWidget(b);
            // The name is copied into the lambda, as the entry is gone when the click comes.
            connect(b, &QToolButton::clicked, this, [this, cls = e.className] { choose(cls); });
        }
        row->addStretch(1);
        m_tabs->addTab(strip, name);
    }
    // If the old page is gone nothing matches, and the first tab, current since it was added,
    // stays in front.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabText(i) == page)
            m_tabs->setCurrentIndex(i);
    // For a class that is still there, choose() finds the name unchanged and emits nothing. The
    // empty name is tested first because findChild() takes a null name as any button.
    if (keep.isEmpty() || !selectClass(keep)) {
        m_arrow->setChecked(true);
        if (!keep.isEmpty()) {
            // The button went with its page, so listeners are told once that nothing is chosen.
            m_selected.clear();
            emit classSelected(QString());
        }
    }
}

// Registered A, B, C with the order C, X, C gives C, A, B: the unknown X and the repeated C are
// skipped, and the rest follow as registered.
QStringList PaletteWidget::arrangedPages() const
{
    const QStringList registered = vcl::ComponentPalette::instance().pages();
    QStringList out;
    for (const QString& page : m_arrangement.pageOrder)
        if (registered.contains(page) && !out.contains(page))
            out << page;
    for (const QString& page : registered)
        if (!out.contains(page))
            out << page;
    return out;
}

void PaletteWidget::setArrangement(const PaletteArrangement& arrangement)
{
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    rebuild();
}

void PaletteWidget::choose(const QString& className)
{
    if (className == m_selected)
        return;
    // Stored before the signal, so a slot that reads selectedClass() sees the new name.
    m_selected = className;
    if (className.isEmpty())
        m_arrow->setChecked(true);
    emit classSelected(className);
}

bool PaletteWidget::selectClass(const QString& className)
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* b = m_tabs->widget(i)->findChild<QToolButton*>(className, Qt::FindDirectChildrenOnly)) {
            m_tabs->setCurrentIndex(i);
            // setChecked() does not emit clicked, so choose() is called here directly.
            b->setChecked(true);
            choose(className);
            return true;
        }
    return false;
}

void PaletteWidget::clearSelection() { choose(QString()); }

QStringList PaletteWidget::pages() const
{
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        out << m_tabs->tabText(i);
    return out;
}

QStringList PaletteWidget::classesOn(const QString& page) const
{
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabText(i) == page)
            for (QToolButton* b : m_tabs->widget(i)->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
                out << b->objectName();
    return out;
}

void PaletteWidget::setInsertAllowed(bool on)
{
    // The choice is dropped first, so no class stays chosen behind disabled tabs; turning the
    // palette on again does not bring it back.
    if (!on)
        clearSelection();
    m_tabs->setEnabled(on);
}

void registerStandardPalette()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const struct {
        const char* page;
        std::initializer_list<const char*> classes;
    } pages[] = {
        { "Standard", { "TMainMenu", "TPopupMenu", "TLabel", "TEdit", "TMemo", "TButton", "TCheckBox", "TRadioButton", "TListBox",
                        "TComboBox", "TGroupBox", "TRadioGroup", "TPanel", "TActionList" } },
        { "Additional", { "TBitBtn", "TSpeedButton", "TMaskEdit", "TStringGrid", "TImage", "TShape", "TBevel", "TScrollBox", "TSplitter" } },
        { "Win32", { "TTabControl", "TPageControl", "TImageList", "TTrackBar", "TProgressBar", "TDateTimePicker", "TTreeView", "TListView",
                     "TStatusBar", "TToolBar", "TSpinEdit" } },
        { "System", { "TTimer" } },
        { "Dialogs", { "TOpenDialog", "TSaveDialog" } },
        { "Data Access", { "TpFIBDatabase", "TpFIBTransaction", "TpFIBDataSet", "TDataSource", "TDataSetsContainer" } },
        { "Data Controls", { "TcxGrid", "TcxDBTreeList", "TcxDBTextEdit", "TcxDBMemo", "TcxDBCheckBox", "TcxDBComboBox", "TcxDBDateEdit" } },
        { "Scheduler", { "TcxScheduler", "TcxSchedulerStorage" } },
    };
    // The core's entries stay for the life of the process.
    rtti::Registry& r = rtti::Registry::instance();
    // Remembered and put back at the end, so the caller's later registrations go to the same
    // module as before.
    const rtti::ModuleId previous = r.currentModule();
    r.setCurrentModule(0);
    // Lives to the end of the function, so the eight pages cause one changed signal, and one
    // rebuild, after the module is put back.
    const vcl::ComponentPalette::Batch batch;
    for (const auto& p : pages) {
        QStringList classes;
        for (const char* c : p.classes)
            classes << QString::fromLatin1(c);
        vcl::RegisterComponents(QString::fromLatin1(p.page), classes);
    }
    r.setCurrentModule(previous);
}

} // namespace vmo::ide
