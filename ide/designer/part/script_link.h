#pragma once
// The designer and the script editor on one text: while an item's script is open in a tab,
// the handlers the designer makes and removes go into that tab (as undoable edits beside
// the user's unsaved typing), not into the item's scripter, which the tab overwrites when
// the item is saved. A handler the designer asks for is shown in the tab.

namespace vmo::ide {

class FormDesignerPart;
class ScriptEditor;

void linkScriptEditor(FormDesignerPart& part, ScriptEditor& editor);

} // namespace vmo::ide
