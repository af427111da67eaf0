#pragma once
// The administrator's commands on the open applications: open, activate, close, rename,
// delete, create, copy, cut, paste, drag and drop, up, refresh and the creation order, with
// the clipboard they share. They act on what the administrator's view shows and selects
// (TAppDesigner) and tell it what to show next; the view's actions and edit keys run them.
// Errors raise; the actions show them.

#include "ide/core/action_table.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QString>

namespace vmo::kx {
class TItemFactory;
class TProjectItem;
} // namespace vmo::kx

namespace vmo::ide {

class TAppDesigner;
class TIDEForm;

class AdminCommands {
    Q_DECLARE_TR_FUNCTIONS(vmo::ide::AdminCommands)
public:
    explicit AdminCommands(TAppDesigner& view);

    // What Copy, Cut (and Delete while it asks) hold: each item with its line
    // "<application file>::<item path>" (during a delete "<application caption>\<item path>").
    struct ClipboardEntry {
        QString line;
        QPointer<kx::TProjectItem> item;
    };
    QList<ClipboardEntry> Clipboard;
    bool clipboardHolds(const kx::TProjectItem* item) const;
    // The clipboard's items are cut (pasting moves them).
    bool CutMode = false;
    // A delete is under way: the rows of the items it frees stay until it is done.
    bool Deleting = false;

    void ActivateProject();
    void CloseProject();
    void DeleteItem();
    void CloseItem();
    void RenameItem(); // starts editing in the focused view
    void OpenItem();
    void OpenFolder();
    void Upper();
    void RefreshItem();
    void CreationOrder();
    void Copy();
    void Cut();
    void Paste();
    void CancelCut();
    void SelectAll();

    // Creates an item of the kind with that index in the folder shown; the new item, null for
    // -1. Raises what the model raises (the half-made item is gone then).
    kx::TProjectItem* CreateNewItem(int kindIndex);
    // Creates, initialises and lists an item of a kind in a folder (what CreateNewItem and the
    // new-item dialog do); raises when the caption is refused or the model fails.
    kx::TProjectItem* CreateItemIn(
        kx::TProjectItem* folder, kx::TItemFactory* kind, const QString& caption, const QString& name);
    // Renames an item as an edit in a view does; false (with a message) when refused.
    bool RenameTo(kx::TProjectItem* item, const QString& caption);
    // Why a caption cannot name a child of the folder (empty when it can).
    static QString captionProblem(
        const kx::TProjectItem* folder, const kx::TProjectItem* item, const QString& caption);
    // The order of the shown folder's children as a list of their captions: each child with a
    // non-empty line gets the line's position as its Index.
    void ApplyCreationOrder(const QStringList& captions);

    // Why items cannot be dropped onto a target (empty when they can).
    QString DropRefusal(
        const QList<kx::TProjectItem*>& items, const kx::TProjectItem* target, bool copy) const;
    // Copies (or moves) the items into the target folder; false when refused (the reason is
    // shown).
    bool DropItems(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy);

    // The common edit commands the administrator answers, and running one.
    unsigned editCommands() const;
    void runEditCommand(EditCommand command);

private:
    void fillClipboard(bool cut);
    QString clipboardLine(kx::TProjectItem* item) const;
    void afterStructureChange();
    TIDEForm& form() const;

    TAppDesigner& m_view;
};

} // namespace vmo::ide
