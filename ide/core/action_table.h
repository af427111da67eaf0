#pragma once
// The main window's actions as data: name, category, caption, shortcut, and the rule that
// enables it. Menus, tool bars and the idle-time
// update are built from this table; other IDE parts add their own entries with the same
// shape (a rule of Rule::Custom carries its own test).

#include <QString>

#include <functional>
#include <vector>

namespace vmo::ide {

// The common edit commands a focused window may answer (designer, editor, administrator).
enum EditCommand : unsigned {
    ecCopy = 1u << 0,
    ecCut = 1u << 1,
    ecDelete = 1u << 2,
    ecPaste = 1u << 3,
    ecRedo = 1u << 4,
    ecSelectAll = 1u << 5,
    ecUndo = 1u << 6,
};

// What the enabling rules look at: a snapshot taken when the user interface goes idle.
struct IdeState {
    bool hasProject = false;             // CurrentProject set
    bool anyProjectOpen = false;         // Projects not empty
    bool projectModified = false;        // CurrentProject modified
    bool projectChildrenChanged = false; // one of its items changed
    bool projectCanRun = false;          // its kind has ioCanRun
    QString projectLanguage;             // its script language
    bool projectAttached = false;        // it has debugger nodes attached

    bool hasItem = false;                // CurrentItem set
    bool itemLoaded = false;
    bool itemModified = false;
    bool itemHasForm = false;            // icVisual
    bool itemHasScript = false;          // icCode
    bool itemCanMove = false;            // its kind has ioCanMove
    bool itemRunning = false;            // State isRunning
    bool designerActive = false;         // its form designer is the active window

    bool editorTab = false;              // the script editor has an open tab
    bool stopped = false;                // the debugger holds an application at a break
    bool debuggerConnected = false;
    unsigned editCommands = 0;           // EditCommand bits the focused window answers
};

enum class Rule {
    Always,
    Never,               // shown disabled (commands not built in this system)
    ProjectSet,
    AnyProjectOpen,
    ProjectSaveNeeded,   // CurrentProject modified or its children changed
    RunOrContinue,       // stopped, or CurrentProject's kind can run
    ItemSet,
    ItemLoaded,
    ItemLoadedModified,
    ItemSaveAs,          // loaded, has contents, kind can move
    CodeItem,            // loaded with script contents
    FormOrScriptSwitch,  // loaded with form and script, not running
    ItemStopped,         // CurrentItem set and stopped
    EditorTab,
    DesignerActive,
    DelphiScriptProject,
    DebuggerConnected,
    ProjectAttached,
    EditCommandRule,     // the focused window answers the entry's edit command
    Custom,
};

struct ActionSpec {
    QString name;          // object name: the code name other parts look the action up by
    QString category;      // "File", "Find", "Debug", ...
    // The caption as the code writes it (the Russian text), translated in the context
    // "IdeActions" when shown: mark it with QT_TRANSLATE_NOOP("IdeActions", "...").
    const char* caption = "";
    // Takes the place of "%1" in the caption (numbered commands); empty: none.
    QString captionArgument;
    QString shortcut;      // portable text ("Ctrl+F9"), empty for none
    Rule rule = Rule::ProjectSet;
    unsigned editCommand = 0; // for Rule::EditCommandRule
    bool hidden = false;      // kept in the list, never shown
    std::function<bool(const IdeState&)> custom; // for Rule::Custom
    // Checked while this holds (DebugMode); empty: not checkable.
    std::function<bool(const IdeState&)> checked;

    // The caption in the interface language.
    QString text() const;
};

// Whether an action is enabled in a state.
bool isEnabled(const ActionSpec& action, const IdeState& state);

// The main window's own actions, in the order of the action list.
const std::vector<ActionSpec>& standardActions();
// An entry of standardActions() by name (case-sensitive), null when there is none.
const ActionSpec* findStandardAction(const QString& name);

} // namespace vmo::ide
