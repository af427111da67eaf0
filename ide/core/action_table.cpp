#include "ide/core/action_table.h"

namespace vmo::ide {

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
    case Rule::ProjectSaveNeeded:
        return s.hasProject && (s.projectModified || s.projectChildrenChanged);
    case Rule::RunOrContinue:
        return s.stopped || (s.hasProject && s.projectCanRun);
    case Rule::ItemSet:
        return s.hasItem;
    case Rule::ItemLoaded:
        return s.hasItem && s.itemLoaded;
    case Rule::ItemLoadedModified:
        return s.hasItem && s.itemLoaded && s.itemModified;
    case Rule::ItemSaveAs:
        return s.hasItem && s.itemLoaded && (s.itemHasForm || s.itemHasScript) && s.itemCanMove;
    case Rule::CodeItem:
        return s.hasItem && s.itemLoaded && s.itemHasScript;
    case Rule::FormOrScriptSwitch:
        return s.hasItem && s.itemLoaded && s.itemHasForm && s.itemHasScript && !s.itemRunning;
    case Rule::ItemStopped:
        return s.hasItem && s.stopped;
    case Rule::EditorTab:
        return s.editorTab;
    case Rule::DesignerActive:
        return s.hasItem && s.designerActive;
    case Rule::DelphiScriptProject:
        return s.hasProject && s.projectLanguage.compare(QLatin1String("DelphiScript"), Qt::CaseInsensitive) == 0;
    case Rule::DebuggerConnected:
        return s.debuggerConnected;
    case Rule::ProjectAttached:
        return s.hasProject && s.projectAttached;
    case Rule::EditCommandRule:
        return (s.editCommands & a.editCommand) != 0;
    case Rule::Custom:
        return a.custom && a.custom(s);
    }
    return false;
}

namespace {

ActionSpec make(const char* name, const char* category, Tr3 caption, const char* shortcut, Rule rule)
{
    ActionSpec a;
    a.name = QString::fromLatin1(name);
    a.category = QString::fromLatin1(category);
    a.caption = caption;
    a.shortcut = QString::fromLatin1(shortcut);
    a.rule = rule;
    return a;
}

ActionSpec hidden(ActionSpec a)
{
    a.hidden = true;
    return a;
}

ActionSpec edit(const char* name, Tr3 caption, const char* shortcut, unsigned command)
{
    ActionSpec a = make(name, "Common Edit Actions", caption, shortcut, Rule::EditCommandRule);
    a.editCommand = command;
    return a;
}

std::vector<ActionSpec> buildTable()
{
    std::vector<ActionSpec> t;
    // File
    t.push_back(make("FileNew", "File", { "Создать...", "Створити...", "New..." }, "", Rule::Always));
    t.push_back(make("FileOpen", "File", { "&Открыть...", "&Відкрити...", "&Open..." }, "Ctrl+O", Rule::ProjectSet));
    t.push_back(make("FileSave", "File", { "&Сохранить", "&Зберегти", "&Save" }, "Ctrl+S", Rule::ItemLoadedModified));
    t.push_back(make("FileSaveAs", "File", { "Сохранить &как...", "Зберегти &як...", "Save &As..." }, "", Rule::ItemSaveAs));
    t.push_back(make("FileClose", "File", { "Закрыть", "Закрити", "Close" }, "Ctrl+F4", Rule::ItemLoaded));
    t.push_back(make("FilePrint", "File", { "&Печать", "&Друк", "&Print" }, "", Rule::CodeItem));
    t.push_back(make("FilePrintSetup", "File", { "Настройка печати...", "Налаштування друку...", "Print Setup..." }, "",
        Rule::Always));
    t.push_back(make("FileItemProps", "File", { "Свойства...", "Властивості...", "Properties..." }, "", Rule::ItemSet));
    t.push_back(make("OpenProject", "File", { "Открыть проект...", "Відкрити проект...", "Open Project..." }, "",
        Rule::Always));
    t.push_back(make("SaveProject", "File", { "Сохранить проект", "Зберегти проект", "Save Project" }, "",
        Rule::ProjectSaveNeeded));
    t.push_back(make("SaveProjectAs", "File", { "Сохранить проект как...", "Зберегти проект як...", "Save Project As..." },
        "", Rule::ProjectSet));
    t.push_back(make("CloseProject", "File", { "Закрыть проект", "Закрити проект", "Close Project" }, "", Rule::ProjectSet));
    t.push_back(make("CloseAll", "File", { "Закрыть всё", "Закрити все", "Close All" }, "", Rule::AnyProjectOpen));
    t.push_back(make("FileExit", "File", { "Выход", "Вихід", "Exit" }, "", Rule::Always));
    // Find
    t.push_back(make("Find", "Find", { "&Найти...", "&Знайти...", "&Find..." }, "Ctrl+F", Rule::EditorTab));
    t.push_back(make("FindNext", "Find", { "Найти &далее", "Знайти &далі", "Find &Next" }, "F3", Rule::EditorTab));
    t.push_back(make("Replace", "Find", { "&Замена...", "&Заміна...", "&Replace..." }, "Ctrl+R", Rule::EditorTab));
    // Debug
    t.push_back(make("DebugRun", "Debug", { "Пуск", "Пуск", "Run" }, "F9", Rule::RunOrContinue));
    t.push_back(make("DebugStepOver", "Debug", { "Следующая инструкция", "Наступна інструкція", "Step Over" }, "F8",
        Rule::ItemStopped));
    t.push_back(make("DebugStepIn", "Debug", { "Войти в инструкцию", "Увійти в інструкцію", "Step Into" }, "F7",
        Rule::ItemStopped));
    t.push_back(make("DebugStepOut", "Debug", { "Выйти из инструкции", "Вийти з інструкції", "Step Out" }, "Ctrl+F8",
        Rule::ItemStopped));
    t.push_back(make("DebugStop", "Debug", { "&Прервать инструкцию", "&Перервати інструкцію", "&Abort Statement" },
        "Ctrl+F2", Rule::ItemStopped));
    t.push_back(hidden(make("DebugRunToCursor", "Debug", { "Выполнить до курсора", "Виконати до курсора", "Run to Cursor" },
        "F4", Rule::ItemStopped)));
    t.push_back(make("DebugAddWatch", "Debug", { "Контрольное значение", "Контрольне значення", "Add Watch" }, "Ctrl+F5",
        Rule::CodeItem));
    t.push_back(make("DebugEvaluate", "Debug", { "Вычислить выражение", "Обчислити вираз", "Evaluate Expression" },
        "Ctrl+F7", Rule::CodeItem));
    {
        ActionSpec mode = make("DebugMode", "Debug", { "Режим отладки", "Режим налагодження", "Debug Mode" }, "Ctrl+D",
            Rule::Always);
        mode.checked = [](const IdeState& s) { return s.debuggerConnected; };
        t.push_back(mode);
    }
    t.push_back(make("DebugRefresh", "Debug", { "Обновить отладчик", "Оновити налагоджувач", "Refresh Debugger" },
        "Ctrl+Alt+D", Rule::DebuggerConnected));
    t.push_back(make("DebugReset", "Debug", { "Прекратить отладку", "Припинити налагодження", "Stop Debugging" }, "F2",
        Rule::ProjectAttached));
    t.push_back(make("DebugCauseBreak", "Debug",
        { "Остановить на ближайшей инструкции", "Зупинити на найближчій інструкції", "Break at Next Statement" }, "",
        Rule::ProjectAttached));
    t.push_back(make("DebugShowExecutionPoint", "Debug", { "Текущая инструкция", "Поточна інструкція", "Execution Point" },
        "", Rule::ItemStopped));
    t.push_back(make("DebugAddBreakPoint", "Debug", { "Контрольная точка", "Контрольна точка", "Breakpoint" }, "",
        Rule::CodeItem));
    // Project
    t.push_back(make("BrowseUnits", "Project", { "Выбрать модуль", "Вибрати модуль", "Select Unit" }, "Ctrl+F12",
        Rule::ProjectSet));
    t.push_back(make("BrowseForms", "Project", { "Выбрать форму", "Вибрати форму", "Select Form" }, "Shift+F12",
        Rule::ProjectSet));
    t.push_back(make("Switch", "Project", { "Форма / модуль", "Форма / модуль", "Form / Unit" }, "F12",
        Rule::FormOrScriptSwitch));
    t.push_back(make("ProjectCheckSyntax", "Project", { "Проверить", "Перевірити", "Check" }, "Ctrl+F9", Rule::CodeItem));
    t.push_back(make("ProjectCheckAll", "Project", { "Проверить всё", "Перевірити все", "Check All" }, "",
        Rule::ProjectSet));
    t.push_back(hidden(make("ProjectCompile", "Project", { "Компилировать", "Компілювати", "Compile" }, "Shift+F9",
        Rule::DelphiScriptProject)));
    t.push_back(hidden(make("ProjectBuildAll", "Project", { "Компилировать всё", "Компілювати все", "Compile All" }, "",
        Rule::ProjectSet)));
    t.push_back(make("ProjectViewMain", "Project", { "Главный элемент", "Головний елемент", "Main Item" }, "",
        Rule::ProjectSet));
    t.push_back(make("ProjectImport", "Project", { "Импорт...", "Імпорт...", "Import..." }, "", Rule::Never));
    t.push_back(make("ProjectExport", "Project", { "Экспорт...", "Експорт...", "Export..." }, "", Rule::ProjectSet));
    t.push_back(make("ProjectAddToRepository", "Project",
        { "Поместить в репозитарий", "Помістити до репозитарію", "Add to Repository" }, "", Rule::Never));
    t.push_back(make("ProjectAbout", "Project", { "О программе ", "Про програму ", "About Box " }, "", Rule::ProjectSet));
    t.push_back(make("ProjectProps", "Project", { "Свойства...", "Властивості...", "Properties..." }, "",
        Rule::ProjectSet));
    t.push_back(make("UpperFolder", "Project", { "Вверх", "Вгору", "Up" }, "", Rule::ProjectSet));
    // View
    t.push_back(make("ViewAdm", "View", { "Администратор", "Адміністратор", "Administrator" }, "Ctrl+Alt+F11",
        Rule::Always));
    t.push_back(make("ViewObjIsp", "View", { "Инспектор", "Інспектор", "Inspector" }, "F11", Rule::Always));
    t.push_back(make("ViewBreakPoints", "View", { "Контрольные точки", "Контрольні точки", "Breakpoints" }, "Ctrl+Alt+B",
        Rule::Always));
    t.push_back(make("ViewCallStack", "View", { "Очередь вызовов", "Черга викликів", "Call Stack" }, "Ctrl+Alt+S",
        Rule::Always));
    t.push_back(make("ViewWatches", "View", { "Контрольные значения", "Контрольні значення", "Watches" }, "Ctrl+Alt+W",
        Rule::Always));
    t.push_back(make("ViewMessages", "View", { "Протокол", "Протокол", "Messages" }, "Ctrl+Alt+E", Rule::Always));
    t.push_back(make("ViewDebugProjects", "View", { "Выполняемые приложения", "Виконувані застосунки", "Running Applications" },
        "", Rule::Always));
    t.push_back(make("ViewEdit", "View", { "Редактор", "Редактор", "Editor" }, "", Rule::EditorTab));
    t.push_back(make("ViewCodeExpl", "View", { "Навигатор кода", "Навігатор коду", "Code Navigator" }, "", Rule::Always));
    t.push_back(make("ViewAlignPalette", "View", { "Палитра выравнивания", "Палітра вирівнювання", "Alignment Palette" }, "",
        Rule::DesignerActive));
    // Designer
    t.push_back(make("EditAlignToGrid", "Designer", { "Выровнять по сетке", "Вирівняти по сітці", "Align to Grid" }, "",
        Rule::DesignerActive));
    t.push_back(make("EditBringToFront", "Designer", { "На передний план", "На передній план", "Bring to Front" }, "",
        Rule::DesignerActive));
    t.push_back(make("EditSendToBack", "Designer", { "На задний план", "На задній план", "Send to Back" }, "",
        Rule::DesignerActive));
    t.push_back(make("EditAlign", "Designer", { "Выравнивание...", "Вирівнювання...", "Align..." }, "",
        Rule::DesignerActive));
    t.push_back(make("EditScale", "Designer", { "Масштаб...", "Масштаб...", "Scale..." }, "", Rule::DesignerActive));
    t.push_back(make("EditSize", "Designer", { "Размер...", "Розмір...", "Size..." }, "", Rule::DesignerActive));
    t.push_back(make("EditTabOrder", "Designer", { "Порядок перехода...", "Порядок переходу...", "Tab Order..." }, "",
        Rule::DesignerActive));
    t.push_back(make("EditCreateOrder", "Designer", { "Порядок создания...", "Порядок створення...", "Creation Order..." },
        "", Rule::DesignerActive));
    t.push_back(make("EditLock", "Designer", { "Запретить перемещение", "Заборонити переміщення", "Lock Controls" }, "",
        Rule::DesignerActive));
    // Windows
    t.push_back(make("SelectWindow", "Windows", { "Найти окно...", "Знайти вікно...", "Find Window..." }, "",
        Rule::Always));
    // Tools (menu commands of the main window)
    t.push_back(make("ToolsEnvironment", "Tools", { "&Среда разработки", "&Середовище розробки", "&Environment" }, "",
        Rule::Always));
    t.push_back(make("ToolsSyntax", "Tools", { "С&хемы синтаксиса", "С&хеми синтаксису", "S&yntax Schemes" }, "",
        Rule::Always));
    t.push_back(make("ToolsPackages", "Tools", { "&Пакеты / ActiveX", "&Пакети / ActiveX", "&Packages / ActiveX" }, "",
        Rule::Always));
    // Help
    t.push_back(make("SmartHelp", "Help", { "SmartHelp", "SmartHelp", "SmartHelp" }, "F1", Rule::Always));
    t.push_back(make("HelpContents", "Help", { "Справка", "Довідка", "Help" }, "", Rule::Always));
    t.push_back(make("HelpClassReference", "Help", { "Справочник классов", "Довідник класів", "Class Reference" }, "",
        Rule::Always));
    t.push_back(make("HelpSupport", "Help", { "&Поддержка...", "&Підтримка...", "&Support..." }, "", Rule::Always));
    t.push_back(make("HelpAbout", "Help", { "О программе...", "Про програму...", "About..." }, "", Rule::Always));
    // Common edit actions
    t.push_back(edit("CommonEditCopy", { "&Копировать", "&Копіювати", "&Copy" }, "Ctrl+C", ecCopy));
    t.push_back(edit("CommonEditCut", { "&Вырезать", "&Вирізати", "Cu&t" }, "Ctrl+X", ecCut));
    t.push_back(edit("CommonEditDelete", { "&Удалить", "&Видалити", "&Delete" }, "Ctrl+Del", ecDelete));
    t.push_back(edit("CommonEditPaste", { "&Вставить", "&Вставити", "&Paste" }, "Ctrl+V", ecPaste));
    t.push_back(edit("CommonEditRedo", { "&Повторить", "&Повторити", "&Redo" }, "Ctrl+Shift+Z", ecRedo));
    t.push_back(edit("CommonEditSelectAll", { "Выбрать всё", "Вибрати все", "Select All" }, "Ctrl+A", ecSelectAll));
    t.push_back(edit("CommonEditUndo", { "Отменить", "Скасувати", "Undo" }, "Ctrl+Z", ecUndo));
    return t;
}

} // namespace

const std::vector<ActionSpec>& standardActions()
{
    static const std::vector<ActionSpec> table = buildTable();
    return table;
}

const ActionSpec* findStandardAction(const QString& name)
{
    for (const ActionSpec& a : standardActions())
        if (a.name == name)
            return &a;
    return nullptr;
}

} // namespace vmo::ide
