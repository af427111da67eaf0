/*
 * Makes a designer's code part read and write the text the user sees: the open memo of the item's
 * script, or the item's scripter when no memo is open. bindText chooses between them and runs
 * again when a designer is shown, a memo opens or closes, or a handler is asked for. The last case
 * also puts the cursor into the handler.
 */
#include "ide/designer/part/script_link.h"

#include "ide/designer/code_designer.h"
#include "ide/designer/designer_host.h"
#include "ide/designer/designer_widget.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/editor/script_editor.h"

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"

#include <QPointer>

namespace vmo::ide {

namespace {

// Without a designer for the item there is nothing to bind. closing names a memo about to go,
// which memoFor may still return; it is treated as already closed.
void bindText(DesignerHost& host, ScriptEditor& editor, kx::TProjectItem* item, CodeMemo* closing = nullptr)
{
    DesignerWidget* w = item ? host.designerOf(item) : nullptr;
    if (!w)
        return;
    CodeMemo* memo = editor.memoFor(item);
    if (!memo || memo == closing) {
        w->code()->attach(item->Designer ? &item->Designer->scripter() : nullptr);
        return;
    }
    // The memo may be half destroyed when the designer last asks (both go with the main
    // window); qobject_cast answers null then, where a cast of the pointer would not.
    const QPointer<QObject> guard(memo);
    const auto live = [guard] { return qobject_cast<CodeMemo*>(guard.data()); };
    w->code()->setTextSource(
        item->rootLanguage(),
        [live] {
            CodeMemo* m = live();
            return m ? m->text() : QString();
        },
        [live](const QString& text) {
            CodeMemo* m = live();
            // Equal text is skipped, so no undo step appears for a change that is none.
            if (!m || m->text() == text)
                return;
            int line = 0, index = 0;
            m->getCursorPosition(&line, &index);
            // Grouping makes the replacement of the whole text a single undo step. The cursor is
            // put back afterwards, because replacing the selection moves it.
            m->beginUndoAction();
            m->selectAll();
            m->replaceSelectedText(text);
            m->endUndoAction();
            m->setCursorPosition(line, index);
        });
}

} // namespace

void linkScriptEditor(FormDesignerPart& part, ScriptEditor& editor)
{
    DesignerHost* host = part.host();
    // The editor as context object ends this connection when either side is destroyed, so the
    // captured references are not used afterwards.
    QObject::connect(host, &DesignerHost::designerShown, &editor,
        [host, &editor](kx::TProjectItem* item, DesignerWidget*) { bindText(*host, editor, item); });
    QObject::connect(&editor, &ScriptEditor::memoOpened, host,
        [host, &editor](kx::TProjectItem* item, CodeMemo*) { bindText(*host, editor, item); });
    QObject::connect(&editor, &ScriptEditor::memoClosing, host,
        [host, &editor](kx::TProjectItem* item, CodeMemo* memo) { bindText(*host, editor, item, memo); });
    QObject::connect(host, &DesignerHost::eventHandlerRequested, &editor,
        [host, &editor](kx::TProjectItem* item, const QString& procedure, const QString&) {
            DesignerWidget* w = host->designerOf(item);
            CodeMemo* memo = editor.openScript(item);
            if (!w || !memo)
                return;
            // Binds before lineOf, so that the line is looked up in the memo's text. An unknown
            // procedure gives 0 and leaves the cursor alone.
            bindText(*host, editor, item);
            // The header's line, one-based; the body starts two lines below it.
            if (const int line = w->code()->lineOf(procedure)) {
                memo->setCursorPosition(line + 1, 2);
                memo->ensureLineVisible(line + 1);
                memo->setFocus();
            }
        });
}

} // namespace vmo::ide
