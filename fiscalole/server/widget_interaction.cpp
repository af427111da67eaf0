/*
 * Puts messages, questions, progress and reports on the screen as Qt windows. Most of them run
 * their own modal loop and return to the caller once the user closes them. The progress window is
 * different: it is built on first use, kept in m_wait, and shown, updated or hidden by later calls
 * while the caller goes on working. The windows have no parent, so they ask to stay on top instead
 * of relying on a main window. As with all widgets, a QApplication must exist and calls must come
 * from its thread.
 */
#include "fiscalole/server/widget_interaction.h"

#include "fiscalole/core/report_grid.h"
#include "fiscalole/print/receipt_renderer.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::fiscal {

namespace {

// Pairs are replaced before single carriage returns, otherwise "\r\n" would become two line
// breaks. "A\r\nB\rC" ends up as three lines.
QString forScreen(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Uses the window's current size, so resize it first. On a free area of 1920x1080 at the origin, a
// 422x156 window moves to (959-210, 539-77) = (749, 462). Without a screen it stays where it is.
void centre(QWidget* w)
{
    if (const QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

// Doubles get two decimals in the default locale, so 12.5 reads "12.50" or "12,50". A false
// boolean gives an empty cell rather than a word.
QString valueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QLocale().toString(v.toDouble(), 'f', 2);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("✓") : QString();
    return v.toString();
}

} // namespace

WidgetInteraction::WidgetInteraction() = default;

WidgetInteraction::~WidgetInteraction()
{
    // The dialog has no parent to delete it. Its label, bar and memo are its children and go with
    // it; if no progress was ever shown, the pointer is null and the delete does nothing.
    delete m_wait;
}

void WidgetInteraction::showMessage(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical
            : icon == Icon::Information ? QMessageBox::Information
                                        : QMessageBox::NoIcon,
        title, forScreen(text), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool WidgetInteraction::askYesNo(const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Information, title, forScreen(question), QMessageBox::Yes | QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    // Anything other than the Yes button counts as no.
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetInteraction::askText(
    const QString& title, const QString& prompt, const QString& initial, bool secret)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(nullptr, title, prompt,
        secret ? QLineEdit::Password : QLineEdit::Normal, initial, &ok, Qt::WindowStaysOnTopHint);
    // The flag separates cancelling from an empty answer: OK on an empty field returns an empty
    // string, not nullopt.
    if (!ok)
        return std::nullopt;
    return answer;
}

// m_label, m_bar and m_memo are valid only while m_wait lives, so this must run before they are
// used. Since m_wait is a QPointer, it turns null if the dialog is deleted, and the next call
// builds a new set.
void WidgetInteraction::ensureProgressWindow()
{
    if (m_wait)
        return;
    m_wait = new QDialog(
        nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_wait->setObjectName(QStringLiteral("frmwait"));
    m_wait->setWindowTitle(QStringLiteral("Зачекайте"));
    m_wait->resize(422, 156);
    auto* layout = new QVBoxLayout(m_wait);
    m_label = new QLabel(m_wait);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(m_wait);
    m_bar->setObjectName(QStringLiteral("cxProgressBar1"));
    m_memo = new QPlainTextEdit(m_wait);
    m_memo->setObjectName(QStringLiteral("MemoLog"));
    m_memo->setReadOnly(true);
    m_memo->hide();
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_memo);
}

void WidgetInteraction::showProgress(const ProgressState& state)
{
    ensureProgressWindow();
    m_label->setText(state.label);
    // QProgressBar ignores a value above its maximum, so the maximum is raised when the position
    // has passed it: 12 of 10 is drawn as 12 of 12.
    m_bar->setMaximum(std::max(state.maximum, state.position));
    m_bar->setValue(state.position);
    m_memo->setPlainText(state.memo.join(QLatin1Char('\n')));
    m_memo->setVisible(true);
    if (state.visible) {
        // Centred only when it appears, so a window the user has moved stays there during updates.
        if (!m_wait->isVisible()) {
            centre(m_wait);
            m_wait->show();
        }
        m_wait->raise();
        m_wait->activateWindow();
    } else {
        m_wait->hide();
    }
    // The caller is busy and may not return to the event loop soon; without this the window would
    // not be repainted. Other queued events are delivered here too.
    QCoreApplication::processEvents();
}

void WidgetInteraction::showReport(const ReportGrid& grid)
{
    QDialog viewer(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    viewer.setObjectName(QStringLiteral("frmecr"));
    viewer.setWindowTitle(grid.caption);
    viewer.resize(359, 418);
    auto* layout = new QVBoxLayout(&viewer);
    auto* tree = new QTreeWidget(&viewer);
    tree->setObjectName(QStringLiteral("plugingrid"));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->header()->resizeSection(0, 185);
    // Items share the indexes of the grid's rows, so a parent row must come before its children:
    // row 1 with parent 0 hangs under items[0]. A negative parent means top level, and so does one
    // whose item is not built yet.
    std::vector<QTreeWidgetItem*> items(grid.rows().size(), nullptr);
    for (size_t i = 0; i < grid.rows().size(); ++i) {
        const GridRow& row = grid.rows()[i];
        QTreeWidgetItem* parent = row.parent >= 0 ? items[size_t(row.parent)] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, row.caption);
        if (row.isCategory) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            // Takes effect only for an item that is already in a tree, which the constructors
            // above have seen to.
            item->setFirstColumnSpanned(true);
        } else {
            item->setText(1, valueText(row.value));
            item->setToolTip(0, row.rowName);
            if (row.value.typeId() == QMetaType::Double || row.value.typeId() == QMetaType::LongLong)
                item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        items[i] = item;
    }
    tree->expandAll();
    layout->addWidget(tree);
    auto* panel = new QHBoxLayout;
    panel->addStretch();
    auto* close = new QPushButton(QStringLiteral("Закрити"), &viewer);
    close->setObjectName(QStringLiteral("Button1"));
    QObject::connect(close, &QPushButton::clicked, &viewer, &QDialog::reject);
    panel->addWidget(close);
    layout->addLayout(panel);
    centre(&viewer);
    // The viewer is not visible yet, so this raises the other windows first and exec then opens
    // the viewer above them.
    bringToFront();
    viewer.exec();
}

void WidgetInteraction::bringToFront()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            // Qt counts a minimised window as visible, so it is restored here before being raised.
            w->showNormal();
            w->raise();
            w->activateWindow();
        }
}

void WidgetInteraction::preview(const ReceiptRenderer& renderer)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, nullptr, Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(QStringLiteral("fiscalole"));
    // The dialog emits this whenever it needs its pages again, for example after a change of paper
    // or orientation, so painting must be repeatable.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) {
        try {
            renderer.paint(*p);
        } catch (const std::exception& e) {
            // An exception must not travel through Qt's signal delivery, so it is reported here
            // and the preview stays open.
            QMessageBox::critical(&dialog, QStringLiteral("fiscalole"), QString::fromUtf8(e.what()));
        }
    });
    dialog.exec();
}

} // namespace vmo::fiscal
