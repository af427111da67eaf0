/*
 * Shows the loader's packages as a checkable list and turns the user's changes into loader calls,
 * after which refresh() rebuilds the rows from the loader. The loader holds the state: a refused
 * or failed change needs no undo in the widgets, because the rebuild shows what really applies.
 * Rows carry loader indexes, good only until the next rebuild, and m_filling keeps the rebuild's
 * own row changes from being taken for clicks.
 */
#include "ide/packages/packages_dialog.h"

#include "framework/project/package_loader.h"

#include "platform/base/prompter.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace vmo::ide {

namespace {

// Column 0 of a row keeps the package's loader index under this role.
constexpr int PackageRole = Qt::UserRole + 1;

void showError(const QString& text)
{
    Prompter::current().MessageDlg(text, MsgDlgType::mtError, mbOK);
}

// tr() is called through the dialog class so that this free function's text stays in the dialog's
// translation context.
QString neededText(const QString& package)
{
    return TPackagesDialog::tr("Пакет '%1' нужен открытому приложению и остаётся загруженным.").arg(package);
}

} // namespace

TPackagesDialog::TPackagesDialog(kx::TKXPackageLoader& loader, QWidget* parent)
    : QDialog(parent)
    , m_loader(loader)
{
    setObjectName(QStringLiteral("PackagesDialog"));
    setWindowTitle(tr("Пакеты"));
    PackageList = new QTreeWidget(this);
    PackageList->setObjectName(QStringLiteral("PackageList"));
    PackageList->setHeaderLabels({ tr("Пакет"), tr("Файл") });
    PackageList->setRootIsDecorated(false);
    PackageList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    PackageList->header()->setStretchLastSection(false);
    PackageList->setColumnWidth(1, 200);
    DescriptionEdit = new QLineEdit(this);
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddButton = new QPushButton(tr("Добавить..."), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    RemoveButton = new QPushButton(tr("Удалить"), this);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("Закрыть"));

    auto* details = new QFormLayout;
    details->addRow(tr("Описание:"), DescriptionEdit);
    details->addRow(tr("Файл:"), FileLabel);
    auto* side = new QVBoxLayout;
    side->addWidget(AddButton);
    side->addWidget(RemoveButton);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(PackageList, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Пакеты времени разработки (отмеченные загружены):"), this));
    layout->addLayout(top, 1);
    layout->addLayout(details);
    layout->addWidget(close);

    // The Close button has the reject role, hence rejected(); the dialog still ends as accepted,
    // since its changes are already made.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::accept);
    // The lambda drops the signal's bool, so addPackage() runs with its empty default and asks for
    // a file.
    connect(AddButton, &QPushButton::clicked, this, [this] { addPackage(); });
    connect(RemoveButton, &QPushButton::clicked, this, &TPackagesDialog::removeSelected);
    connect(PackageList, &QTreeWidget::currentItemChanged, this, &TPackagesDialog::selectionChanged);
    connect(PackageList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        // Text changes raise itemChanged too, and so does refresh() itself; what goes on from here
        // is a change in column 0 outside a rebuild.
        if (m_filling || column != 0)
            return;
        const int package = packageOf(row);
        // A mark that already agrees with the loader is ignored. setLoaded() rebuilds the tree and
        // so deletes this row: row must not be used after the call.
        if (package >= 0 && (row->checkState(0) == Qt::Checked) != m_loader.GetPackageLoaded(package))
            setLoaded(package, row->checkState(0) == Qt::Checked);
    });
    // Comes on Enter and on loss of focus, so unchanged text is filtered out. Typing "Shop " over
    // "Shop" does pass, and the rebuild puts the trimmed "Shop" back in the field.
    connect(DescriptionEdit, &QLineEdit::editingFinished, this, [this] {
        const int package = packageOf(PackageList->currentItem());
        if (package >= 0 && DescriptionEdit->text() != m_loader.GetPackageDesc(package))
            setDescription(package, DescriptionEdit->text());
    });
    resize(620, 380);
    refresh();
}

void TPackagesDialog::refresh()
{
    const int keep = packageOf(PackageList->currentItem());
    // Must be set before rows are filled: until PackageRole is stored, packageOf() reads 0 for a
    // new row. Its first setText() would then look like an unchecked package 0 and could unload
    // that package.
    m_filling = true;
    PackageList->clear();
    for (int i = 0; i < m_loader.GetPackageCount(); ++i) {
        auto* row = new QTreeWidgetItem(PackageList);
        // With no description the row shows the file name up to its last dot:
        // "ide_palette_package.so" gives "ide_palette_package".
        const QString description = m_loader.GetPackageDesc(i);
        row->setText(0,
            description.isEmpty() ? QFileInfo(m_loader.GetPackagePath(i)).completeBaseName() : description);
        row->setText(1, QFileInfo(m_loader.GetPackagePath(i)).fileName());
        row->setToolTip(1, m_loader.GetPackagePath(i));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, m_loader.GetPackageLoaded(i) ? Qt::Checked : Qt::Unchecked);
        row->setData(0, PackageRole, i);
    }
    m_filling = false;
    // The selection is kept by index, not by package. An index now past the end falls back to 0,
    // and in an empty list rowOf(0) is null, so nothing is selected.
    if (QTreeWidgetItem* row = rowOf(keep >= 0 && keep < m_loader.GetPackageCount() ? keep : 0))
        PackageList->setCurrentItem(row);
    // An empty list sets no current item, so the fields are cleared and disabled by this direct
    // call.
    selectionChanged();
}

int TPackagesDialog::packageOf(const QTreeWidgetItem* row) const
{
    return row ? row->data(0, PackageRole).toInt() : -1;
}

// The row found lives until the next refresh(), which clears the tree; look it up again after any
// change.
QTreeWidgetItem* TPackagesDialog::rowOf(int package) const
{
    for (int i = 0; i < PackageList->topLevelItemCount(); ++i)
        if (packageOf(PackageList->topLevelItem(i)) == package)
            return PackageList->topLevelItem(i);
    return nullptr;
}

// Filling DescriptionEdit from here does not write back to the loader, as setText() does not raise
// editingFinished.
void TPackagesDialog::selectionChanged()
{
    const int package = packageOf(PackageList->currentItem());
    RemoveButton->setEnabled(package >= 0);
    DescriptionEdit->setEnabled(package >= 0);
    DescriptionEdit->setText(package >= 0 ? m_loader.GetPackageDesc(package) : QString());
    FileLabel->setText(package >= 0 ? m_loader.GetPackagePath(package) : QString());
}

void TPackagesDialog::setLoaded(int package, bool loaded)
{
    try {
        // A refusal the user answered needs no word; an application's need does.
        if (!m_loader.SetConfigLoaded(package, loaded) && !loaded && m_loader.IsNeededByApplication(package))
            showError(neededText(m_loader.GetPackageDesc(package)));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    // Runs after success, refusal and exception alike, so a mark the loader did not follow returns
    // to its real state.
    refresh();
}

int TPackagesDialog::addPackage(const QString& chosen)
{
    QString file = chosen;
    if (file.isEmpty()) {
        FileRequest r;
        r.caption = tr("Добавить пакет");
        r.filter = tr("Пакеты (*.so;*.bpl)|*.so;*.bpl|Все (*.*)|*.*");
        r.initialDir = kx::PackagesPath();
        // A cancelled prompt leaves the loader and the list untouched.
        if (!Prompter::current().openFile(r, file) || file.isEmpty())
            return -1;
    }
    int package = -1;
    try {
        // Tells a new entry from one already listed. With 3 packages before, a count of 4 means
        // this call added one, which a failed load takes off again; a count still at 3 means the
        // entry was there and stays.
        const int before = m_loader.GetPackageCount();
        package = m_loader.RegisterPackage(file, false);
        try {
            m_loader.SetConfigLoaded(package, true);
        } catch (...) {
            // A file that does not load is not kept on the list it was not on.
            if (m_loader.GetPackageCount() > before)
                m_loader.RemovePackage(package);
            // Passed on to the outer handler, which shows the reason once the list is back as it
            // was.
            throw;
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        refresh();
        return -1;
    }
    refresh();
    // Has to follow refresh(), which selects the earlier row again and gives the new package its
    // row.
    PackageList->setCurrentItem(rowOf(package));
    return package;
}

void TPackagesDialog::removeSelected()
{
    const int package = packageOf(PackageList->currentItem());
    if (package < 0)
        return;
    // Read before the removal, after which the index may belong to another package or to none.
    const QString name = m_loader.GetPackageDesc(package);
    try {
        if (!m_loader.RemovePackage(package) && m_loader.IsNeededByApplication(package))
            showError(neededText(name));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    refresh();
    // Rows stand in loader order, so the index serves as a position. Removing the last of 4 (index
    // 3) selects row 2; removing index 1 selects the package that moved up into row 1; a refused
    // removal keeps its row.
    if (PackageList->topLevelItemCount() > 0)
        PackageList->setCurrentItem(
            PackageList->topLevelItem(std::min(package, PackageList->topLevelItemCount() - 1)));
}

// Text of blanks alone becomes empty, and the row then shows the file's base name.
void TPackagesDialog::setDescription(int package, const QString& text)
{
    m_loader.SetPackageDesc(package, text.trimmed());
    refresh();
}

} // namespace vmo::ide
