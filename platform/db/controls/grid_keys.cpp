// What a grid view does with the keyboard and its header: incremental search, the insert,
// delete and append keys, sorting by a header click, the header menu (sort, group, filter),
// grouping by dragging a header into the group box, and the filter bar.

#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_texts.h"

#include "platform/base/prompter.h"
#include "platform/vcl/ui_language.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace vmo::db {

bool tableEditing(const QTableView* table); // grid.cpp

namespace {
const char* const columnMime = "application/x-velmora-grid-column";
} // namespace

// Returning true swallows the event. The header starts a column drag and the group box receives
// it; the two share only the MIME data, which carries the column's index.
bool GridTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table) {
        if (event->type() == QEvent::KeyPress) {
            bool eaten = false;
            vcl::guarded(this, [&] { eaten = handleKey(static_cast<QKeyEvent*>(event)); });
            if (eaten)
                return true;
        } else if (event->type() == QEvent::Resize && m_error->isVisible()) {
            updateError();
        } else if (event->type() == QEvent::FocusOut && !m_searchText.isEmpty()) {
            cancelIncSearch();
        }
        return vcl::Component::eventFilter(watched, event);
    }
    // Taken from the watched object: while the table is being destroyed its children still
    // send events here, and the table is no longer a QTableView to ask for its header.
    auto* header = qobject_cast<QHeaderView*>(watched);
    if (header && m_optionsView->groupByBox) {
        // Press, move and release are only observed here, so the header still does its own
        // clicking and resizing. The press notes the section, and m_dragSection stays -1 when
        // there is none under the mouse.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            m_pressPos = me->position().toPoint();
            m_dragSection = header->logicalIndexAt(m_pressPos);
        } else if (event->type() == QEvent::MouseMove && m_dragSection >= 0) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            // Dragged off the header: the column goes to the group box.
            if ((me->buttons() & Qt::LeftButton) && (p - m_pressPos).manhattanLength() > QApplication::startDragDistance()
                && !header->rect().contains(p)) {
                GridColumn* c = visibleColumn(m_dragSection);
                // Cleared before drag->exec, which runs its own event loop until the drop: the
                // release may not arrive here, and a later move must not start a second drag from
                // the old section.
                m_dragSection = -1;
                if (c) {
                    auto* drag = new QDrag(header);
                    auto* data = new QMimeData;
                    // The index travels as decimal text, for example "3". The drop branch parses
                    // it and checks its range before it asks for the column.
                    data->setData(QString::fromLatin1(columnMime), QByteArray::number(indexOfColumn(c)));
                    drag->setMimeData(data);
                    drag->exec(Qt::MoveAction);
                    return true;
                }
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragSection = -1;
        }
        return false;
    }
    if (watched == m_groupBox) {
        if (event->type() == QEvent::LanguageChange) {
            retranslate();
        } else if (event->type() == QEvent::DragEnter) {
            auto* de = static_cast<QDragEnterEvent*>(event);
            if (de->mimeData()->hasFormat(QString::fromLatin1(columnMime))) {
                de->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(event);
            bool ok = false;
            const int index = de->mimeData()->data(QString::fromLatin1(columnMime)).toInt(&ok);
            if (ok && index >= 0 && index < columnCount())
                if (GridColumn* c = column(index); c && c->groupIndex() < 0) {
                    // The number of columns already grouped is the next free level: with levels 0
                    // and 1 taken, the dropped column gets 2. A column that is already grouped
                    // keeps its level, though the drop is still accepted.
                    int groups = 0;
                    for (const QPointer<GridColumn>& g : m_columns)
                        if (g && g->groupIndex() >= 0)
                            ++groups;
                    vcl::guarded(this, [&] { groupBy(c, groups); });
                }
            de->acceptProposedAction();
            return true;
        }
        return false;
    }
    return vcl::Component::eventFilter(watched, event);
}

// Returns true when the key is used up and must not reach the table. The script events come first,
// then the fixed keys, and what is left over feeds the incremental search.
bool GridTableView::handleKey(QKeyEvent* e)
{
    if (OnKeyDown.assigned()) {
        // A handler swallows the key by setting it to 0. Any other change to it goes no further,
        // since the code below reads e->key() again. OnKeyPress works the same way with a null
        // character.
        int key = vcl::virtualKey(e->key());
        const int shift = vcl::shiftState(e->modifiers());
        OnKeyDown(this, key, shift);
        if (key == 0)
            return true;
    }
    if (OnKeyPress.assigned() && !e->text().isEmpty()) {
        QChar ch = e->text().at(0);
        OnKeyPress(this, ch);
        if (ch.isNull())
            return true;
    }
    DataSet* ds = m_model->dataSet();
    DataSource* source = m_controller->dataSource();
    // Without the keypad flag, Insert, Delete and the arrows of the numeric keypad pass the exact
    // comparisons with NoModifier and ControlModifier below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // When this is true, ds and source are not null; the cases below rely on that and use ds
    // without testing it again.
    const bool editingAllowed = m_optionsData->editing && ds && source && source->autoEdit() && ds->canModify();
    switch (e->key()) {
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && m_optionsData->inserting && editingAllowed && ds->state() == dsBrowse) {
            cancelIncSearch();
            ds->insert();
            return true;
        }
        break;
    case Qt::Key_Delete:
        // Only Ctrl+Delete removes records. Plain Delete goes on to the table.
        if (mods == Qt::ControlModifier && m_optionsData->deleting && editingAllowed && ds->state() == dsBrowse && !ds->isEmpty()) {
            cancelIncSearch();
            const std::vector<int> rows = selectedRows();
            if (m_optionsData->deletingConfirmation) {
                const QString question = gridText(rows.size() > 1 ? GridText::DeleteRecords : GridText::DeleteRecord, vcl::uiLanguage(this));
                // A declined question still uses up the key, so the table does not act on it as
                // well.
                if (Prompter::current().MessageDlg(question, MsgDlgType::mtConfirmation, mbOKCancel) != mrOk)
                    return true;
            }
            // All bookmarks are taken before the first removal, because row numbers shift as
            // records go: with rows 2 and 5 selected, removing row 2 turns row 5 into row 4. A
            // bookmark that is no longer valid when its turn comes is skipped.
            std::vector<Variant> marks;
            for (int r : rows)
                marks.push_back(ds->bookmarkOfRow(r));
            for (const Variant& bm : marks)
                if (ds->bookmarkValid(bm)) {
                    ds->gotoBookmark(bm);
                    ds->remove();
                }
            return true;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && m_optionsData->appending && editingAllowed && ds->state() == dsBrowse) {
            const QModelIndex current = m_table->currentIndex();
            // The last row shown counts as the end only when nothing is left to fetch; otherwise
            // Down must simply move on and let more rows load. An empty data set has no current
            // row, so it is tested separately.
            const bool last = current.isValid() && current.row() == shownModel()->rowCount() - 1 && !shownModel()->canFetchMore(QModelIndex());
            if (last || ds->isEmpty()) {
                cancelIncSearch();
                ds->append();
                return true;
            }
        }
        break;
    case Qt::Key_Escape:
        // Escape undoes one thing at a time: first the pending record changes, and at the next
        // press the search. While a cell editor is open its own Escape comes first, so the record
        // is left alone.
        if (ds && (ds->state() == dsEdit || ds->state() == dsInsert) && !tableEditing(m_table)) {
            ds->cancel();
            return true;
        }
        if (!m_searchText.isEmpty()) {
            cancelIncSearch();
            return true;
        }
        break;
    case Qt::Key_Backspace:
        if (m_optionsBehavior->incSearch && !m_searchText.isEmpty()) {
            // The search is run again with one character less. It begins at the current row, which
            // normally still matches the shorter text, so the cursor stays where it is.
            const QString shorter = m_searchText.left(m_searchText.size() - 1);
            if (shorter.isEmpty())
                cancelIncSearch();
            else
                incSearch(shorter);
            return true;
        }
        break;
    default: break;
    }
    // Typed characters extend the search only while no cell editor is open, or they would be taken
    // from the editor. Shift alone does not end a search, since it is pressed before a capital
    // letter.
    if (m_optionsBehavior->incSearch && !tableEditing(m_table)) {
        const QString t = e->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // A failed attempt leaves m_searchText as it was: if "ab" was found and "abx" is not,
            // the next character is tried after "ab". The key is used up either way, so the
            // table's own keyboard search does not start.
            if (!incSearch(m_searchText + t))
                QApplication::beep();
            return true;
        }
        // Moving by other keys ends the search.
        if (!m_searchText.isEmpty() && e->key() != Qt::Key_Shift)
            cancelIncSearch();
    }
    return false;
}

// Looks in the current cell's column, or the first column if there is none, for a row whose text
// starts with the given text, ignoring case. On success it moves the cursor there and shows the
// text in the label; on failure it returns false and leaves the cursor, label and search text
// alone, though rows may have been fetched.
bool GridTableView::incSearch(const QString& text)
{
    if (text.isEmpty()) {
        cancelIncSearch();
        return true;
    }
    QAbstractItemModel* shown = shownModel();
    const QModelIndex current = m_table->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int start = current.isValid() ? current.row() : 0;
    if (column >= shown->columnCount())
        return false;
    // Text columns shown as they are compare their values directly (no formatting per row).
    GridColumn* c = visibleColumn(column);
    Field* f = m_model->fieldAt(column);
    DataSet* ds = m_model->dataSet();
    // The fast path is open only if nothing can make the shown text differ from the stored string:
    // no display handler, no format, no special editor. It also guarantees that c, f and ds are
    // set, which the lines below depend on. Other columns are compared through cellText, as
    // displayed.
    const bool plain = c && f && ds && f->columnIndex() >= 0 && c->editorKind() == ekText && !c->OnGetDisplayText.assigned()
                       && f->kind() == client::ValueKind::String && f->displayFormat().isEmpty();
    // Plain text is compared in the fetched row's bytes, decoding no more than the text's length.
    const int cell = plain ? f->columnIndex() : -1;
    const client::Column* sqlColumn = plain ? &ds->columns()[size_t(cell)] : nullptr;
    const CodePage legacy = plain ? ds->legacyCodePage() : CodePage::Windows1251;
    const auto textMatches = [&](const QByteArray& bytes) {
        if (client::RowLayout::isNull(bytes, cell))
            return false;
        const QByteArrayView value = ds->layout().bytes(bytes, cell);
        return client::textStartsWith(value.data(), value.size(), sqlColumn->charset, legacy, text);
    };
    auto matches = [&](int r) {
        // Group rows are captions, not records, so they never match. In a mapped view r is a shown
        // row, and dataRowOf translates it before the data set is asked.
        if (m_mapped && m_viewModel->isGroupRow(r))
            return false;
        if (plain) {
            const QByteArray* bytes = ds->rowAt(dataRowOf(r));
            return bytes && textMatches(*bytes);
        }
        return cellText(r, column).startsWith(text, Qt::CaseInsensitive);
    };
    // Rows not read yet are searched on the server where the data set can (an index on the
    // column, see DataSet::searchUnread), after one batch read here for a match close by.
    bool onServer = plain && !m_mapped;
    // Returns the first matching shown row from "from" on, or -1. A negative "to" means up to the
    // end of the data, fetching as needed; with a limit, the scan fetches nothing past the rows
    // already there.
    const auto scan = [&](int from, int to) -> int {
        // The batch doubles with each fetch up to 16384: a fetchBatch of 100 gives 1024, 2048,
        // 4096 and so on, so a far match needs few rounds.
        int batch = std::max(m_model->fetchBatch(), 1024);
        bool readOneBatch = false;
        for (int r = from; to < 0 || r < to;) {
            if (r >= shown->rowCount()) {
                if (to >= 0 || m_mapped || !m_model->canFetchMore(QModelIndex()))
                    return -1;
                // searchUnread answers -2 when it cannot do the search; the loop then gives up on
                // the server for this scan and the ones after it, and reads on here. Other answers
                // are final: a row, or -1 for no match in the rest.
                if (onServer && readOneBatch) {
                    const int row = ds->searchUnread(ds->recordCount(), cell, text, textMatches);
                    if (row != -2)
                        return row;
                    onServer = false;
                }
                // The rest of the data set comes in growing batches: a view hears of each batch
                // once, where row by row scrolling would tell it of every few rows.
                const int before = shown->rowCount();
                // While the server may still take over, the batch is kept small, since its only
                // purpose is to catch a close match cheaply.
                m_model->fetchRows(onServer ? std::max(m_model->fetchBatch(), 64) : batch);
                readOneBatch = true;
                batch = std::min(batch * 2, 16384);
                // A fetch that brings no rows ends the scan; without this test the loop would ask
                // again forever. After a fetch that did, r is unchanged and now points at the
                // first new row.
                if (shown->rowCount() == before)
                    return -1;
                continue;
            }
            // Here r lies in a stretch of rows that have a place in the list but no data yet,
            // ending before unreadEnd(r). If the server finds nothing in rows 200 to 899, r jumps
            // straight to 900.
            if (!m_mapped && ds && ds->unreadEnd(r) > r) {
                const int end = ds->unreadEnd(r);
                const int row = onServer ? ds->searchUnread(r, cell, text, textMatches) : -2;
                // A hit counts only below the limit of this pass. One at or past "to" falls
                // through to reading here, so that the scan itself stops at the limit.
                if (row >= 0 && (to < 0 || row < to))
                    return row;
                if (row == -1) {
                    r = end;
                    continue;
                }
                // Read here instead: reading the row reads its stretch.
                onServer = false;
            }
            if (matches(r))
                return r;
            ++r;
        }
        return -1;
    };
    // Two passes make the search wrap round: from row 40 of 100 it covers 40 to 99, then 0 to 39.
    // The current row is tested first, so typing another character does not leave a row that still
    // matches.
    int found = scan(start, -1);
    if (found < 0)
        found = scan(0, start);
    if (found < 0)
        return false;
    m_searchText = text;
    m_searchLabel->setText(QStringLiteral("🔍 %1").arg(text));
    m_searchLabel->setVisible(true);
    // Starting a running QTimer restarts it, so its interval counts from the latest match.
    m_searchTimer->start();
    const int row = dataRowOf(found);
    if (row >= 0) {
        // The model's current row takes a data set row, while the table's index takes the shown
        // row; the two differ when the view is sorted or grouped. m_following is up only around
        // the selection change, to mark it as made from here rather than by the user.
        m_model->setCurrentRow(row);
        const QModelIndex target = shown->index(found, column);
        m_following = true;
        m_table->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_following = false;
        m_table->scrollTo(target);
    }
    return true;
}

// Ends the search but leaves the cursor on the row it found. It may be called when no search is
// running.
void GridTableView::cancelIncSearch()
{
    m_searchText.clear();
    m_searchTimer->stop();
    m_searchLabel->clear();
    m_searchLabel->setVisible(false);
}

// Order 1 is ascending and 2 descending, as in the header menu. Repeated clicks take an unsorted
// column through 1, 2, 1, 2; a click never returns it to unsorted, which is what Ctrl is for.
void GridTableView::headerClicked(int section)
{
    GridColumn* c = visibleColumn(section);
    if (!c || !c->options()->sorting)
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (mods & Qt::ControlModifier) {
        sortBy(c, 0, true);
        return;
    }
    sortBy(c, c->sortOrder() == 1 ? 2 : 1, mods & Qt::ShiftModifier);
}

void GridTableView::headerMenu(const QPoint& pos)
{
    QHeaderView* header = m_table->horizontalHeader();
    GridColumn* c = visibleColumn(header->logicalIndexAt(pos));
    if (!c)
        return;
    QMenu menu;
    const int lang = vcl::uiLanguage(this);
    // The menu runs its own event loop, so the column could be deleted while it is open. The
    // QPointer then turns null and the sorting and grouping actions do nothing.
    QPointer<GridColumn> column = c;
    auto act = [&](const QString& text, std::function<void()> fn) {
        QAction* a = menu.addAction(text);
        // With the view as context object, the connection goes when the view does, and an action
        // cannot run on a deleted view.
        QObject::connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] { vcl::guarded(this, fn); });
        return a;
    };
    if (c->options()->sorting) {
        act(gridText(GridText::SortAscending, lang), [this, column] {
            if (column)
                sortBy(column, 1);
        });
        act(gridText(GridText::SortDescending, lang), [this, column] {
            if (column)
                sortBy(column, 2);
        });
        act(gridText(GridText::ClearSorting, lang), [this, column] {
            if (column)
                sortBy(column, 0, true);
        })->setEnabled(c->sortOrder() != 0);
    }
    if (m_optionsView->groupByBox) {
        menu.addSeparator();
        if (c->groupIndex() < 0)
            act(gridText(GridText::GroupByColumn, lang), [this, column] {
                // Counted when the action runs, not when the menu is built, so the column is added
                // after the levels that exist at that moment.
                int groups = 0;
                for (const QPointer<GridColumn>& g : m_columns)
                    if (g && g->groupIndex() >= 0)
                        ++groups;
                if (column)
                    groupBy(column, groups);
            });
        else
            act(gridText(GridText::Ungroup, lang), [this, column] {
                if (column)
                    groupBy(column, -1);
            });
    }
    if (c->options()->filtering && m_model->dataSet()) {
        menu.addSeparator();
        DataFilter* filter = m_controller->filter();
        // The actions hold a copy of the field name, so the filter entries do not need the column
        // to be alive.
        const QString field = c->fieldName();
        act(gridText(GridText::FilterAll, lang), [filter, field] { filter->removeField(field); });
        // Cancelling or leaving the text empty keeps the present filter. The condition is added
        // without a display text, so the filter bar shows the typed value itself.
        act(gridText(GridText::FilterCustom, lang), [filter, field, column, lang] {
            QString text;
            if (Prompter::current().InputQuery(gridText(GridText::CustomFilterCaption, lang),
                                               gridText(GridText::CustomFilterPrompt, lang).arg(column ? column->caption() : field), text)
                && !text.isEmpty())
                filter->addItem(field, foContains, Variant(text), QString());
        });
        // The values of the column, as many as a menu can hold.
        DataSet* ds = m_model->dataSet();
        Field* f = ds->findField(field);
        if (f && f->columnIndex() >= 0) {
            // Everything is fetched first, so that values from records not yet scrolled to are
            // offered too. On a long list this makes opening the menu wait for the whole data set.
            ds->fetchAll();
            QStringList seen;
            // Takes the first 40 different values in record order, leaving out nulls. Values are
            // told apart by their shown text, so two that are displayed alike give one entry,
            // which filters by the first of them.
            for (int r = 0; r < ds->recordCount() && seen.size() < 40; ++r) {
                const client::Cell cell = ds->cellAt(r, f->columnIndex());
                const QString shown = f->displayTextOf(cell);
                if (cell.isNull() || seen.contains(shown))
                    continue;
                seen << shown;
                const Variant value = variantOf(cell, f->kind());
                act(shown, [filter, field, value, shown] { filter->addItem(field, foEqual, value, shown); });
            }
        }
    }
    if (!menu.isEmpty())
        menu.exec(header->mapToGlobal(pos));
}

// Builds the group box anew from the columns' group indexes: one chip for each grouped column, or
// a hint when there is none.
void GridTableView::updateGroupBox()
{
    m_groupBox->setVisible(m_optionsView->groupByBox);
    if (!m_optionsView->groupByBox)
        return;
    QLayout* layout = m_groupBox->layout();
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted. For the stretch at the end widget() is null, which delete
    // accepts.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<GridColumn*> grouped;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->groupIndex() >= 0)
            grouped.push_back(c);
    // m_columns need not be in grouping order, so the chips are sorted by level, outermost first.
    std::stable_sort(grouped.begin(), grouped.end(), [](GridColumn* a, GridColumn* b) { return a->groupIndex() < b->groupIndex(); });
    if (grouped.empty()) {
        auto* hint = new QLabel(gridText(GridText::GroupByHint, vcl::uiLanguage(this)), m_groupBox);
        // The object names here and on the chips are how retranslate finds these widgets again;
        // change them in both places.
        hint->setObjectName(QStringLiteral("groupByHint"));
        hint->setEnabled(false);
        layout->addWidget(hint);
    }
    for (GridColumn* c : grouped) {
        auto* chip = new QToolButton(m_groupBox);
        chip->setText((c->caption().isEmpty() ? c->fieldName() : c->caption()) + QStringLiteral("  ✕"));
        chip->setToolTip(gridText(GridText::Ungroup, vcl::uiLanguage(this)));
        chip->setObjectName(QStringLiteral("groupChip"));
        QPointer<GridColumn> column = c;
        QObject::connect(chip, &QToolButton::clicked, this, [this, column] {
            if (column)
                vcl::guarded(this, [this, column] { groupBy(column, -1); });
        });
        layout->addWidget(chip);
    }
    // The cast is unchecked, so the group box must have been given a QHBoxLayout. The stretch
    // takes up the spare width and keeps the chips together at one end.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

// Called when the group box gets a LanguageChange event. It changes the texts of the existing
// widgets instead of rebuilding them; the captions on the chips come from the columns and stay as
// they are.
void GridTableView::retranslate()
{
    const int lang = vcl::uiLanguage(this);
    if (auto* hint = m_groupBox->findChild<QLabel*>(QStringLiteral("groupByHint")))
        hint->setText(gridText(GridText::GroupByHint, lang));
    for (QToolButton* chip : m_groupBox->findChildren<QToolButton*>(QStringLiteral("groupChip")))
        chip->setToolTip(gridText(GridText::Ungroup, lang));
    updateFilterBar();
}

// The bar depends on there being conditions, not on the filter being active: one that is switched
// off stays visible with a note added, so the user can see that it still exists.
void GridTableView::updateFilterBar()
{
    DataFilter* filter = m_controller->filter();
    m_filterBar->setVisible(filter->count() > 0);
    m_filterText->setText(filter->filterText()
                          + (filter->active() ? QString() : QStringLiteral("  ") + gridText(GridText::FilterOff, vcl::uiLanguage(this))));
}

} // namespace vmo::db
