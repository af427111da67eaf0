/*
 * Defines the commands of the development environment as data and decides which of them are
 * enabled. buildTable fills a list of ActionSpec entries through make, edit and hidden;
 * standardActions builds it once and hands out the same list from then on, and findStandardAction
 * searches it by name. Nothing here runs a command: an entry carries a Rule, and isEnabled
 * evaluates that rule against the IdeState the caller supplies. Captions are stored as source text
 * and translated only when text() is called.
 */
#include "ide/core/action_table.h"

#include <QCoreApplication>

namespace vmo::ide {

// The context string must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds
// no translation and returns the source caption. Translating on each call lets a translator
// installed after the table was built take effect.
QString ActionSpec::text() const
{
    const QString t = QCoreApplication::translate("IdeActions", caption);
    // arg replaces a %1 marker, so a caption used with an argument needs one: "Close %1" with
    // "Main" gives "Close Main".
    return captionArgument.isEmpty() ? t : t.arg(captionArgument);
}

// Apart from a custom callback, the answer depends only on the two arguments, so it can be asked
// again after a state change. The hidden flag is not consulted: a hidden action follows its rule
// like the others.
bool isEnabled(const ActionSpec& a, const IdeState& s)
{
    switch (a.rule) {
    case Rule::Always:
        return true;
    case Rule::Never:
        return false;
    case Rule::ProjectSet:
        return s.hasProject;
    case Rule::AnyProjectOpen:
        return s.anyProjectOpen;
    // Changed children count as much as the project's own flag: with projectModified false and
    // projectChildrenChanged true, saving is enabled.
    case Rule::ProjectSaveNeeded:
        return s.hasProject && (s.projectModified || s.projectChildrenChanged);
    // Being stopped is enough by itself, since the command then continues; projectCanRun matters
    // only for a fresh start.
    case Rule::RunOrContinue:
        return s.stopped || (s.hasProject && s.projectCanRun);
    // The next rules build on each other: an item, then a loaded item, then a loaded item with
    // changes. An item that is set but not loaded passes only the first of the three.
    case Rule::ItemSet:
        return s.hasItem;
    case Rule::ItemLoaded:
        return s.hasItem && s.itemLoaded;
    case Rule::ItemLoadedModified:
        return s.hasItem && s.itemLoaded && s.itemModified;
    // Needs something to save, a form or a script, and an item that can move. A loaded, movable
    // item with neither stays disabled.
    case Rule::ItemSaveAs:
        return s.hasItem && s.itemLoaded && (s.itemHasForm || s.itemHasScript) && s.itemCanMove;
    case Rule::CodeItem:
        return s.hasItem && s.itemLoaded && s.itemHasScript;
    // Switching needs both sides, so form and script are required together, where ItemSaveAs
    // accepts either. It is also off while the item runs.
    case Rule::FormOrScriptSwitch:
        return s.hasItem && s.itemLoaded && s.itemHasForm && s.itemHasScript && !s.itemRunning;
    // Unlike in RunOrContinue, being stopped is not enough here: an item must be set too.
    case Rule::ItemStopped:
        return s.hasItem && s.stopped;
    case Rule::EditorTab:
        return s.editorTab;
    case Rule::DesignerActive:
        return s.hasItem && s.designerActive;
    // The language name is compared without regard to case, so delphiscript passes as well.
    case Rule::DelphiScriptProject:
        return s.hasProject && s.projectLanguage.compare(QLatin1String("DelphiScript"), Qt::CaseInsensitive) == 0;
    case Rule::DebuggerConnected:
        return s.debuggerConnected;
    case Rule::ProjectAttached:
        return s.hasProject && s.projectAttached;
    // Bit test against the set of commands possible now: with editCommands 5 (bits 4 and 1), an
    // action with editCommand 4 is enabled and one with 2 is not. An action whose editCommand is 0
    // is never enabled under this rule.
    case Rule::EditCommandRule:
        return (s.editCommands & a.editCommand) != 0;
    // The callback is tested before the call, so a Custom action without one is simply disabled.
    case Rule::Custom:
        return a.custom && a.custom(s);
    }
    // Reached only by a value outside the cases above. The switch has no default label, so a
    // compiler can warn when a Rule is added without a case.
    return false;
}

namespace {

// name, category and shortcut are read as Latin-1, so keep them ASCII. The caption is passed on as
// it stands because text() uses it as the translation key. Fields not set here keep whatever
// ActionSpec starts with, and callers fill them in afterwards.
ActionSpec make(const char* name, const char* category, const char* caption, const char* shortcut, Rule rule)
{
    ActionSpec a;
    a.name = QString::fromLatin1(name);
    a.category = QString::fromLatin1(category);
    a.caption = caption;
    a.shortcut = QString::fromLatin1(shortcut);
    a.rule = rule;
    return a;
}

// Takes a copy, sets the flag and returns it, so it can wrap a make call directly inside
// push_back.
ActionSpec hidden(ActionSpec a)
{
    a.hidden = true;
    return a;
}

// Fixes the category and the rule, leaving the command bit to the caller. isEnabled tests that
// bit, so it must not be 0.
ActionSpec edit(const char* name, const char* caption, const char* shortcut, unsigned command)
{
    ActionSpec a = make(name, "Common Edit Actions", caption, shortcut, Rule::EditCommandRule);
    a.editCommand = command;
    return a;
}

// Names must be unique, since findStandardAction returns the first match and a later duplicate
// would not be found. QT_TRANSLATE_NOOP yields its literal unchanged and only marks it for the
// translation tools, so captions must stay string literals inside it.
std::vector<ActionSpec> buildTable()
{
    std::vector<ActionSpec> t;
    // File
    t.push_back(make("FileNew", "File", QT_TRANSLATE_NOOP("IdeActions", "Создать..."), "", Rule::Always));
    t.push_back(
        make("FileOpen", "File", QT_TRANSLATE_NOOP("IdeActions", "&Открыть..."), "Ctrl+O", Rule::ProjectSet));
    // Enabled only while the loaded item has changes; FileSaveAs does not ask for changes.
    t.push_back(make("FileSave", "File", QT_TRANSLATE_NOOP("IdeActions", "&Сохранить"), "Ctrl+S",
        Rule::ItemLoadedModified));
    t.push_back(make(
        "FileSaveAs", "File", QT_TRANSLATE_NOOP("IdeActions", "Сохранить &как..."), "", Rule::ItemSaveAs));
    t.push_back(
        make("FileClose", "File", QT_TRANSLATE_NOOP("IdeActions", "Закрыть"), "Ctrl+F4", Rule::ItemLoaded));
    // Printing goes by the script rule, so an item with only a form leaves it disabled.
    t.push_back(make("FilePrint", "File", QT_TRANSLATE_NOOP("IdeActions", "&Печать"), "", Rule::CodeItem));
    t.push_back(make(
        "FilePrintSetup", "File", QT_TRANSLATE_NOOP("IdeActions", "Настройка печати..."), "", Rule::Always));
    t.push_back(
        make("FileItemProps", "File", QT_TRANSLATE_NOOP("IdeActions", "Свойства..."), "", Rule::ItemSet));
    t.push_back(
        make("OpenProject", "File", QT_TRANSLATE_NOOP("IdeActions", "Открыть проект..."), "", Rule::Always));
    t.push_back(make("SaveProject", "File", QT_TRANSLATE_NOOP("IdeActions", "Сохранить проект"), "",
        Rule::ProjectSaveNeeded));
    // Needs only a project, so an unchanged one can still be saved under another name, while
    // SaveProject waits for changes.
    t.push_back(make("SaveProjectAs", "File", QT_TRANSLATE_NOOP("IdeActions", "Сохранить проект как..."), "",
        Rule::ProjectSet));
    t.push_back(make(
        "CloseProject", "File", QT_TRANSLATE_NOOP("IdeActions", "Закрыть проект"), "", Rule::ProjectSet));
    // Tests anyProjectOpen rather than hasProject, so it stays available while some project is
    // open even if hasProject is false.
    t.push_back(
        make("CloseAll", "File", QT_TRANSLATE_NOOP("IdeActions", "Закрыть всё"), "", Rule::AnyProjectOpen));
    t.push_back(make("FileExit", "File", QT_TRANSLATE_NOOP("IdeActions", "Выход"), "", Rule::Always));
    // Find
    t.push_back(
        make("Find", "Find", QT_TRANSLATE_NOOP("IdeActions", "&Найти..."), "Ctrl+F", Rule::EditorTab));
    t.push_back(
        make("FindNext", "Find", QT_TRANSLATE_NOOP("IdeActions", "Найти &далее"), "F3", Rule::EditorTab));
    t.push_back(
        make("Replace", "Find", QT_TRANSLATE_NOOP("IdeActions", "&Замена..."), "Ctrl+R", Rule::EditorTab));
    // Debug
    t.push_back(
        make("DebugRun", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Пуск"), "F9", Rule::RunOrContinue));
    // The step commands need an item and a stopped state, so they are off while a script runs
    // freely.
    t.push_back(make("DebugStepOver", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Следующая инструкция"), "F8",
        Rule::ItemStopped));
    t.push_back(make("DebugStepIn", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Войти в инструкцию"), "F7",
        Rule::ItemStopped));
    t.push_back(make("DebugStepOut", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Выйти из инструкции"),
        "Ctrl+F8", Rule::ItemStopped));
    t.push_back(make("DebugStop", "Debug", QT_TRANSLATE_NOOP("IdeActions", "&Прервать инструкцию"), "Ctrl+F2",
        Rule::ItemStopped));
    // The wrapper sets only the flag; the F4 shortcut and the rule remain in the entry.
    t.push_back(hidden(make("DebugRunToCursor", "Debug",
        QT_TRANSLATE_NOOP("IdeActions", "Выполнить до курсора"), "F4", Rule::ItemStopped)));
    // Adding a watch and evaluating an expression ask for a loaded script item but not for a
    // stopped one.
    t.push_back(make("DebugAddWatch", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Контрольное значение"),
        "Ctrl+F5", Rule::CodeItem));
    t.push_back(make("DebugEvaluate", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Вычислить выражение"),
        "Ctrl+F7", Rule::CodeItem));
    {
        // Built as a local variable because make has no parameter for the checked callback. The
        // rule is Always, so the mode can be switched in either direction, and the check mark
        // follows debuggerConnected instead of a flag of its own.
        ActionSpec mode = make(
            "DebugMode", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Режим отладки"), "Ctrl+D", Rule::Always);
        mode.checked = [](const IdeState& s) { return s.debuggerConnected; };
        t.push_back(mode);
    }
    t.push_back(make("DebugRefresh", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Обновить отладчик"),
        "Ctrl+Alt+D", Rule::DebuggerConnected));
    // Goes by projectAttached and not by stopped, so debugging can be ended while the script is
    // still running.
    t.push_back(make("DebugReset", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Прекратить отладку"), "F2",
        Rule::ProjectAttached));
    t.push_back(make("DebugCauseBreak", "Debug",
        QT_TRANSLATE_NOOP("IdeActions", "Остановить на ближайшей инструкции"), "", Rule::ProjectAttached));
    t.push_back(make("DebugShowExecutionPoint", "Debug",
        QT_TRANSLATE_NOOP("IdeActions", "Текущая инструкция"), "", Rule::ItemStopped));
    t.push_back(make("DebugAddBreakPoint", "Debug", QT_TRANSLATE_NOOP("IdeActions", "Контрольная точка"), "",
        Rule::CodeItem));
    // Project
    t.push_back(make("BrowseUnits", "Project", QT_TRANSLATE_NOOP("IdeActions", "Выбрать модуль"), "Ctrl+F12",
        Rule::ProjectSet));
    t.push_back(make("BrowseForms", "Project", QT_TRANSLATE_NOOP("IdeActions", "Выбрать форму"), "Shift+F12",
        Rule::ProjectSet));
    t.push_back(make("Switch", "Project", QT_TRANSLATE_NOOP("IdeActions", "Форма / модуль"), "F12",
        Rule::FormOrScriptSwitch));
    // Listed under Project but tied to the item, so it needs a loaded script; ProjectCheckAll
    // needs just the project.
    t.push_back(make("ProjectCheckSyntax", "Project", QT_TRANSLATE_NOOP("IdeActions", "Проверить"), "Ctrl+F9",
        Rule::CodeItem));
    t.push_back(make("ProjectCheckAll", "Project", QT_TRANSLATE_NOOP("IdeActions", "Проверить всё"), "",
        Rule::ProjectSet));
    // Enabled only for DelphiScript projects, while ProjectBuildAll after it accepts any project.
    // Both are hidden.
    t.push_back(hidden(make("ProjectCompile", "Project", QT_TRANSLATE_NOOP("IdeActions", "Компилировать"),
        "Shift+F9", Rule::DelphiScriptProject)));
    t.push_back(hidden(make("ProjectBuildAll", "Project",
        QT_TRANSLATE_NOOP("IdeActions", "Компилировать всё"), "", Rule::ProjectSet)));
    t.push_back(make("ProjectViewMain", "Project", QT_TRANSLATE_NOOP("IdeActions", "Главный элемент"), "",
        Rule::ProjectSet));
    // The Never rule keeps the entry in the table, where it can still be looked up, but isEnabled
    // returns false for it in every state. ProjectAddToRepository works the same way.
    t.push_back(
        make("ProjectImport", "Project", QT_TRANSLATE_NOOP("IdeActions", "Импорт..."), "", Rule::Never));
    t.push_back(make(
        "ProjectExport", "Project", QT_TRANSLATE_NOOP("IdeActions", "Экспорт..."), "", Rule::ProjectSet));
    t.push_back(make("ProjectAddToRepository", "Project",
        QT_TRANSLATE_NOOP("IdeActions", "Поместить в репозитарий"), "", Rule::Never));
    t.push_back(make(
        "ProjectAbout", "Project", QT_TRANSLATE_NOOP("IdeActions", "О программе "), "", Rule::ProjectSet));
    t.push_back(make(
        "ProjectProps", "Project", QT_TRANSLATE_NOOP("IdeActions", "Свойства..."), "", Rule::ProjectSet));
    t.push_back(
        make("UpperFolder", "Project", QT_TRANSLATE_NOOP("IdeActions", "Вверх"), "", Rule::ProjectSet));
    // View
    t.push_back(make(
        "ViewAdm", "View", QT_TRANSLATE_NOOP("IdeActions", "Администратор"), "Ctrl+Alt+F11", Rule::Always));
    t.push_back(
        make("ViewObjIsp", "View", QT_TRANSLATE_NOOP("IdeActions", "Инспектор"), "F11", Rule::Always));
    t.push_back(make("ViewBreakPoints", "View", QT_TRANSLATE_NOOP("IdeActions", "Контрольные точки"),
        "Ctrl+Alt+B", Rule::Always));
    t.push_back(make("ViewCallStack", "View", QT_TRANSLATE_NOOP("IdeActions", "Очередь вызовов"),
        "Ctrl+Alt+S", Rule::Always));
    t.push_back(make("ViewWatches", "View", QT_TRANSLATE_NOOP("IdeActions", "Контрольные значения"),
        "Ctrl+Alt+W", Rule::Always));
    t.push_back(make(
        "ViewMessages", "View", QT_TRANSLATE_NOOP("IdeActions", "Протокол"), "Ctrl+Alt+E", Rule::Always));
    t.push_back(make("ViewDebugProjects", "View", QT_TRANSLATE_NOOP("IdeActions", "Выполняемые приложения"),
        "", Rule::Always));
    // Needs an editor tab, unlike the View commands above it, which are enabled in every state.
    t.push_back(make("ViewEdit", "View", QT_TRANSLATE_NOOP("IdeActions", "Редактор"), "", Rule::EditorTab));
    t.push_back(
        make("ViewCodeExpl", "View", QT_TRANSLATE_NOOP("IdeActions", "Навигатор кода"), "", Rule::Always));
    t.push_back(make("ViewAlignPalette", "View", QT_TRANSLATE_NOOP("IdeActions", "Палитра выравнивания"), "",
        Rule::DesignerActive));
    // Designer
    t.push_back(make("EditAlignToGrid", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Выровнять по сетке"), "",
        Rule::DesignerActive));
    // The commands of this group all require an item and an active designer, so they become
    // available and unavailable together.
    t.push_back(make("EditBringToFront", "Designer", QT_TRANSLATE_NOOP("IdeActions", "На передний план"), "",
        Rule::DesignerActive));
    t.push_back(make("EditSendToBack", "Designer", QT_TRANSLATE_NOOP("IdeActions", "На задний план"), "",
        Rule::DesignerActive));
    t.push_back(make("EditAlign", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Выравнивание..."), "",
        Rule::DesignerActive));
    t.push_back(make(
        "EditScale", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Масштаб..."), "", Rule::DesignerActive));
    t.push_back(
        make("EditSize", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Размер..."), "", Rule::DesignerActive));
    t.push_back(make("EditTabOrder", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Порядок перехода..."), "",
        Rule::DesignerActive));
    t.push_back(make("EditCreateOrder", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Порядок создания..."),
        "", Rule::DesignerActive));
    t.push_back(make("EditLock", "Designer", QT_TRANSLATE_NOOP("IdeActions", "Запретить перемещение"), "",
        Rule::DesignerActive));
    // Windows
    t.push_back(
        make("SelectWindow", "Windows", QT_TRANSLATE_NOOP("IdeActions", "Найти окно..."), "", Rule::Always));
    // Tools (menu commands of the main window)
    t.push_back(make(
        "ToolsEnvironment", "Tools", QT_TRANSLATE_NOOP("IdeActions", "&Среда разработки"), "", Rule::Always));
    // The ampersand marks the mnemonic letter and may stand inside the word, as here before the
    // second letter. A translated caption has to place its own.
    t.push_back(
        make("ToolsSyntax", "Tools", QT_TRANSLATE_NOOP("IdeActions", "С&хемы синтаксиса"), "", Rule::Always));
    t.push_back(make(
        "ToolsPackages", "Tools", QT_TRANSLATE_NOOP("IdeActions", "&Пакеты / ActiveX"), "", Rule::Always));
    // Help
    t.push_back(make("SmartHelp", "Help", QT_TRANSLATE_NOOP("IdeActions", "SmartHelp"), "F1", Rule::Always));
    t.push_back(make("HelpContents", "Help", QT_TRANSLATE_NOOP("IdeActions", "Справка"), "", Rule::Always));
    t.push_back(make("HelpClassReference", "Help", QT_TRANSLATE_NOOP("IdeActions", "Справочник классов"), "",
        Rule::Always));
    t.push_back(
        make("HelpSupport", "Help", QT_TRANSLATE_NOOP("IdeActions", "&Поддержка..."), "", Rule::Always));
    t.push_back(
        make("HelpAbout", "Help", QT_TRANSLATE_NOOP("IdeActions", "О программе..."), "", Rule::Always));
    // Common edit actions
    t.push_back(edit("CommonEditCopy", QT_TRANSLATE_NOOP("IdeActions", "&Копировать"), "Ctrl+C", ecCopy));
    // These entries are enabled one by one from the bits in IdeState::editCommands, so copy can be
    // available while cut is not.
    t.push_back(edit("CommonEditCut", QT_TRANSLATE_NOOP("IdeActions", "&Вырезать"), "Ctrl+X", ecCut));
    t.push_back(edit("CommonEditDelete", QT_TRANSLATE_NOOP("IdeActions", "&Удалить"), "Ctrl+Del", ecDelete));
    t.push_back(edit("CommonEditPaste", QT_TRANSLATE_NOOP("IdeActions", "&Вставить"), "Ctrl+V", ecPaste));
    t.push_back(
        edit("CommonEditRedo", QT_TRANSLATE_NOOP("IdeActions", "&Повторить"), "Ctrl+Shift+Z", ecRedo));
    t.push_back(
        edit("CommonEditSelectAll", QT_TRANSLATE_NOOP("IdeActions", "Выбрать всё"), "Ctrl+A", ecSelectAll));
    t.push_back(edit("CommonEditUndo", QT_TRANSLATE_NOOP("IdeActions", "Отменить"), "Ctrl+Z", ecUndo));
    return t;
}

} // namespace

// The function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. The vector is const and lives until the program ends, so references and pointers
// into it stay valid while the program runs.
const std::vector<ActionSpec>& standardActions()
{
    static const std::vector<ActionSpec> table = buildTable();
    return table;
}

// Linear search with an exact, case-sensitive match: FileOpen is found, while fileopen gives a
// null pointer, which callers must check for. The result points into the shared table and must not
// be deleted.
const ActionSpec* findStandardAction(const QString& name)
{
    for (const ActionSpec& a : standardActions())
        if (a.name == name)
            return &a;
    return nullptr;
}

} // namespace vmo::ide
