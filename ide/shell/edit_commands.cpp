/*
 * Tells which edit commands the focused widget can do now, as a set of EditCommand bits, and
 * carries one of them out. Both entry points look in the same order: an EditCommandTarget at the
 * widget or above it, then QLineEdit, QPlainTextEdit and QTextEdit. Running a command asks for the
 * bits first, so one that isn't available now is refused and doesn't reach the widget.
 */
#include "ide/shell/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vmo::ide {

namespace {

// Walks up the parents, so focus on a control deep inside a target window still finds that window.
// A null widget skips the loop and gives null. The cast is dynamic_cast because EditCommandTarget
// is no QObject.
EditCommandTarget* targetOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* t = dynamic_cast<EditCommandTarget*>(w))
            return t;
    return nullptr;
}

bool clipboardHasText()
{
    const QClipboard* c = QGuiApplication::clipboard();
    return c && !c->text().isEmpty();
}

// Serves both QPlainTextEdit and QTextEdit, which offer the same calls without sharing a base that
// has them. A read-only editor with a selection gives ecSelectAll and ecCopy only.
template <class Edit>
unsigned textEditCommands(const Edit* e, bool hasSelection)
{
    unsigned bits = ecSelectAll;
    if (hasSelection)
        bits |= ecCopy;
    if (!e->isReadOnly()) {
        if (hasSelection)
            bits |= ecCut | ecDelete;
        if (clipboardHasText())
            bits |= ecPaste;
        if (e->document()->isUndoAvailable())
            bits |= ecUndo;
        if (e->document()->isRedoAvailable())
            bits |= ecRedo;
    }
    return bits;
}

template <class Edit>
void runTextCommand(Edit* e, EditCommand command)
{
    switch (command) {
    case ecCopy:
        e->copy();
        break;
    case ecCut:
        e->cut();
        break;
    case ecDelete:
        e->textCursor().removeSelectedText();
        break;
    case ecPaste:
        e->paste();
        break;
    case ecRedo:
        e->redo();
        break;
    case ecSelectAll:
        e->selectAll();
        break;
    case ecUndo:
        e->undo();
        break;
    }
}

} // namespace

unsigned editCommandsOf(QWidget* focus)
{
    // A target above comes before the widget's own type: a line edit inside a target window is
    // answered by that window.
    if (EditCommandTarget* t = targetOf(focus))
        return t->editCommands();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        unsigned bits = ecSelectAll;
        if (line->hasSelectedText())
            bits |= ecCopy;
        if (!line->isReadOnly()) {
            if (line->hasSelectedText())
                bits |= ecCut | ecDelete;
            if (clipboardHasText())
                bits |= ecPaste;
            if (line->isUndoAvailable())
                bits |= ecUndo;
            if (line->isRedoAvailable())
                bits |= ecRedo;
        }
        return bits;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return textEditCommands(plain, plain->textCursor().hasSelection());
    if (auto* rich = qobject_cast<QTextEdit*>(focus))
        return textEditCommands(rich, rich->textCursor().hasSelection());
    return 0;
}

bool runEditCommand(QWidget* focus, EditCommand command)
{
    // Covers a null focus too: no bits are set, so the answer is false.
    if ((editCommandsOf(focus) & command) == 0)
        return false;
    if (EditCommandTarget* t = targetOf(focus)) {
        t->runEditCommand(command);
        return true;
    }
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        switch (command) {
        case ecCopy:
            line->copy();
            break;
        case ecCut:
            line->cut();
            break;
        case ecDelete:
            // del() would remove the next character without a selection, but ecDelete is offered
            // only with one.
            line->del();
            break;
        case ecPaste:
            line->paste();
            break;
        case ecRedo:
            line->redo();
            break;
        case ecSelectAll:
            line->selectAll();
            break;
        case ecUndo:
            line->undo();
            break;
        }
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        runTextCommand(plain, command);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        runTextCommand(rich, command);
        return true;
    }
    return false;
}

} // namespace vmo::ide
