<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru">
<context>
    <name>IdeActions</name>
    <message>
        <source>Активизировать</source>
        <translation>Activate</translation>
    </message>
    <message>
        <source>Закрыть проект</source>
        <translation>Close Project</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Порядок создания...</source>
        <translation>Creation Order...</translation>
    </message>
    <message>
        <source>Свойства...</source>
        <translation>Properties...</translation>
    </message>
    <message>
        <source>Свойства папки...</source>
        <translation>Folder Properties...</translation>
    </message>
    <message>
        <source>Создать...</source>
        <translation>New...</translation>
    </message>
    <message>
        <source>&amp;Открыть...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Сохранить &amp;как...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>&amp;Печать</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Настройка печати...</source>
        <translation>Print Setup...</translation>
    </message>
    <message>
        <source>Открыть проект...</source>
        <translation>Open Project...</translation>
    </message>
    <message>
        <source>Сохранить проект</source>
        <translation>Save Project</translation>
    </message>
    <message>
        <source>Сохранить проект как...</source>
        <translation>Save Project As...</translation>
    </message>
    <message>
        <source>Закрыть всё</source>
        <translation>Close All</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>&amp;Найти...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>Найти &amp;далее</source>
        <translation>Find &amp;Next</translation>
    </message>
    <message>
        <source>&amp;Замена...</source>
        <translation>&amp;Replace...</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Следующая инструкция</source>
        <translation>Step Over</translation>
    </message>
    <message>
        <source>Войти в инструкцию</source>
        <translation>Step Into</translation>
    </message>
    <message>
        <source>Выйти из инструкции</source>
        <translation>Step Out</translation>
    </message>
    <message>
        <source>&amp;Прервать инструкцию</source>
        <translation>&amp;Abort Statement</translation>
    </message>
    <message>
        <source>Выполнить до курсора</source>
        <translation>Run to Cursor</translation>
    </message>
    <message>
        <source>Контрольное значение</source>
        <translation>Add Watch</translation>
    </message>
    <message>
        <source>Вычислить выражение</source>
        <translation>Evaluate Expression</translation>
    </message>
    <message>
        <source>Режим отладки</source>
        <translation>Debug Mode</translation>
    </message>
    <message>
        <source>Обновить отладчик</source>
        <translation>Refresh Debugger</translation>
    </message>
    <message>
        <source>Прекратить отладку</source>
        <translation>Stop Debugging</translation>
    </message>
    <message>
        <source>Остановить на ближайшей инструкции</source>
        <translation>Break at Next Statement</translation>
    </message>
    <message>
        <source>Текущая инструкция</source>
        <translation>Execution Point</translation>
    </message>
    <message>
        <source>Контрольная точка</source>
        <translation>Breakpoint</translation>
    </message>
    <message>
        <source>Выбрать модуль</source>
        <translation>Select Unit</translation>
    </message>
    <message>
        <source>Выбрать форму</source>
        <translation>Select Form</translation>
    </message>
    <message>
        <source>Форма / модуль</source>
        <translation>Form / Unit</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Проверить всё</source>
        <translation>Check All</translation>
    </message>
    <message>
        <source>Компилировать</source>
        <translation>Compile</translation>
    </message>
    <message>
        <source>Компилировать всё</source>
        <translation>Compile All</translation>
    </message>
    <message>
        <source>Главный элемент</source>
        <translation>Main Item</translation>
    </message>
    <message>
        <source>Импорт...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>Экспорт...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>Поместить в репозитарий</source>
        <translation>Add to Repository</translation>
    </message>
    <message>
        <source>О программе </source>
        <translation>About Box </translation>
    </message>
    <message>
        <source>Администратор</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Инспектор</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Контрольные точки</source>
        <translation>Breakpoints</translation>
    </message>
    <message>
        <source>Очередь вызовов</source>
        <translation>Call Stack</translation>
    </message>
    <message>
        <source>Контрольные значения</source>
        <translation>Watches</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Выполняемые приложения</source>
        <translation>Running Applications</translation>
    </message>
    <message>
        <source>Редактор</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Навигатор кода</source>
        <translation>Code Navigator</translation>
    </message>
    <message>
        <source>Палитра выравнивания</source>
        <translation>Alignment Palette</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Align to Grid</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Выравнивание...</source>
        <translation>Align...</translation>
    </message>
    <message>
        <source>Масштаб...</source>
        <translation>Scale...</translation>
    </message>
    <message>
        <source>Размер...</source>
        <translation>Size...</translation>
    </message>
    <message>
        <source>Порядок перехода...</source>
        <translation>Tab Order...</translation>
    </message>
    <message>
        <source>Запретить перемещение</source>
        <translation>Lock Controls</translation>
    </message>
    <message>
        <source>Найти окно...</source>
        <translation>Find Window...</translation>
    </message>
    <message>
        <source>&amp;Среда разработки</source>
        <translation>&amp;Environment</translation>
    </message>
    <message>
        <source>С&amp;хемы синтаксиса</source>
        <translation>S&amp;yntax Schemes</translation>
    </message>
    <message>
        <source>&amp;Пакеты / ActiveX</source>
        <translation>&amp;Packages / ActiveX</translation>
    </message>
    <message>
        <source>SmartHelp</source>
        <translation>SmartHelp</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Справочник классов</source>
        <translation>Class Reference</translation>
    </message>
    <message>
        <source>&amp;Поддержка...</source>
        <translation>&amp;Support...</translation>
    </message>
    <message>
        <source>О программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>&amp;Копировать</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Вырезать</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>&amp;Вставить</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>&amp;Повторить</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Выбрать всё</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Пуск без отладки</source>
        <translation>Run Without Debugging</translation>
    </message>
    <message>
        <source>Завершить приложение</source>
        <translation>Terminate Application</translation>
    </message>
    <message>
        <source>Перейти к строке...</source>
        <translation>Go to Line...</translation>
    </message>
    <message>
        <source>Вставить закладку %1</source>
        <translation>Set Bookmark %1</translation>
    </message>
    <message>
        <source>Перейти к закладке %1</source>
        <translation>Go to Bookmark %1</translation>
    </message>
    <message>
        <source>Удалить все закладки</source>
        <translation>Clear All Bookmarks</translation>
    </message>
    <message>
        <source>Контрольная точка	F5</source>
        <translation>Toggle Breakpoint	F5</translation>
    </message>
    <message>
        <source>Список свойств и методов</source>
        <translation>Member List</translation>
    </message>
    <message>
        <source>Шаблоны кода</source>
        <translation>Code Templates</translation>
    </message>
</context>
<context>
    <name>IdeMenus</name>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Правка</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>П&amp;оиск</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>&amp;Вид</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Пр&amp;оект</source>
        <translation>&amp;Project</translation>
    </message>
    <message>
        <source>О&amp;тладка</source>
        <translation>&amp;Debug</translation>
    </message>
    <message>
        <source>Н&amp;астройки</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Окна</source>
        <translation>&amp;Windows</translation>
    </message>
    <message>
        <source>&amp;?</source>
        <translation>&amp;?</translation>
    </message>
    <message>
        <source>Открыть снова</source>
        <translation>Reopen</translation>
    </message>
</context>
<context>
    <name>IdeOptionsPages</name>
    <message>
        <source>Отладчик</source>
        <translation>Debugger</translation>
    </message>
    <message>
        <source>Десктоп</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Палитра</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>Редактор</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Отображение</source>
        <translation>Display</translation>
    </message>
</context>
<context>
    <name>IdeToolWindows</name>
    <message>
        <source>Администратор проекта</source>
        <translation>Project Manager</translation>
    </message>
    <message>
        <source>Контрольные точки</source>
        <translation>Breakpoints</translation>
    </message>
    <message>
        <source>Вычисление выражений</source>
        <translation>Evaluate</translation>
    </message>
    <message>
        <source>Контрольные значения</source>
        <translation>Watches</translation>
    </message>
    <message>
        <source>Очередь вызовов</source>
        <translation>Call Stack</translation>
    </message>
    <message>
        <source>Выполняемые приложения</source>
        <translation>Running Applications</translation>
    </message>
    <message>
        <source>Инспектор объектов</source>
        <translation>Object Inspector</translation>
    </message>
    <message>
        <source>Палитра компонентов</source>
        <translation>Component Palette</translation>
    </message>
    <message>
        <source>Навигатор</source>
        <translation>Navigator</translation>
    </message>
    <message>
        <source>Проекты</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Палитра выравнивания</source>
        <translation>Alignment Palette</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>(Все действия)</source>
        <translation>(All Actions)</translation>
    </message>
    <message>
        <source>(Без категории)</source>
        <translation>(No Category)</translation>
    </message>
    <message>
        <source>Стандартные действия</source>
        <translation>Standard Actions</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AboutBox</name>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ActionListEditor</name>
    <message>
        <source>Редактирование %1</source>
        <translation>Editing %1</translation>
    </message>
    <message>
        <source>Новое действие</source>
        <translation>New Action</translation>
    </message>
    <message>
        <source>Новое стандартное действие...</source>
        <translation>New Standard Action...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Категории:</source>
        <translation>Categories:</translation>
    </message>
    <message>
        <source>Действия:</source>
        <translation>Actions:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AdminCommands</name>
    <message>
        <source>Название элемента не может быть пустым.</source>
        <translation>An item name cannot be empty.</translation>
    </message>
    <message>
        <source>Название элемента &apos;%1&apos; длиннее 31 символа.</source>
        <translation>The item name &apos;%1&apos; is longer than 31 characters.</translation>
    </message>
    <message>
        <source>Название элемента не может содержать символы / \ : ! и управляющие символы.</source>
        <translation>An item name cannot contain the characters / \ : ! or control characters.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже существует.</source>
        <translation>The item &apos;%1&apos; already exists.</translation>
    </message>
    <message>
        <source>Удалить элемент &apos;%1&apos;?</source>
        <translation>Delete the item &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Удалить выбранные элементы?</source>
        <translation>Delete the selected items?</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя вставить в самого себя.</source>
        <translation>The item &apos;%1&apos; cannot be pasted into itself.</translation>
    </message>
    <message>
        <source>Некуда вставить.</source>
        <translation>There is nowhere to paste.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; не папка.</source>
        <translation>The item &apos;%1&apos; is not a folder.</translation>
    </message>
    <message>
        <source>Нечего вставить.</source>
        <translation>There is nothing to paste.</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; нельзя перенести.</source>
        <translation>The application &apos;%1&apos; cannot be moved.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать.</source>
        <translation>The item &apos;%1&apos; cannot be copied.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя перенести.</source>
        <translation>The item &apos;%1&apos; cannot be moved.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже в папке &apos;%2&apos;.</source>
        <translation>The item &apos;%1&apos; is already in the folder &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; открыт.</source>
        <translation>The item &apos;%1&apos; is open.</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AlignDialog</name>
    <message>
        <source>Выравнивание</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>По горизонтали</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>Левые края</source>
        <translation>Left sides</translation>
    </message>
    <message>
        <source>Центры</source>
        <translation>Centers</translation>
    </message>
    <message>
        <source>Правые края</source>
        <translation>Right sides</translation>
    </message>
    <message>
        <source>Равные интервалы</source>
        <translation>Space equally</translation>
    </message>
    <message>
        <source>По центру окна</source>
        <translation>Center in window</translation>
    </message>
    <message>
        <source>По вертикали</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Верхние края</source>
        <translation>Tops</translation>
    </message>
    <message>
        <source>Нижние края</source>
        <translation>Bottoms</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AlignPalette</name>
    <message>
        <source>Выровнять левые края</source>
        <translation>Align left edges</translation>
    </message>
    <message>
        <source>Выровнять верхние края</source>
        <translation>Align tops</translation>
    </message>
    <message>
        <source>Выровнять центры по горизонтали</source>
        <translation>Align horizontal centers</translation>
    </message>
    <message>
        <source>Выровнять центры по вертикали</source>
        <translation>Align vertical centers</translation>
    </message>
    <message>
        <source>Выровнять правые края</source>
        <translation>Align right edges</translation>
    </message>
    <message>
        <source>Выровнять нижние края</source>
        <translation>Align bottoms</translation>
    </message>
    <message>
        <source>Равные промежутки по горизонтали</source>
        <translation>Space equally, horizontally</translation>
    </message>
    <message>
        <source>Равные промежутки по вертикали</source>
        <translation>Space equally, vertically</translation>
    </message>
    <message>
        <source>По центру окна по горизонтали</source>
        <translation>Center horizontally in window</translation>
    </message>
    <message>
        <source>По центру окна по вертикали</source>
        <translation>Center vertically in window</translation>
    </message>
</context>
<context>
    <name>vmo::ide::CollectionDialog</name>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
</context>
<context>
    <name>vmo::ide::CreationOrderDialog</name>
    <message>
        <source>Порядок создания</source>
        <translation>Creation Order</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DebugOptionsPage</name>
    <message>
        <source>Отладчик сценариев</source>
        <translation>Script debugger</translation>
    </message>
    <message>
        <source>Показывать ошибки времени выполнения</source>
        <translation>Show run-time errors</translation>
    </message>
    <message>
        <source>Всплывающее вычисление выражений</source>
        <translation>Evaluate expressions in tooltips</translation>
    </message>
    <message>
        <source>Автоматически загружать выполняемые модули</source>
        <translation>Load running items automatically</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DebuggerPart</name>
    <message>
        <source> - [отладка]</source>
        <translation> - [debugging]</translation>
    </message>
    <message>
        <source>%1: выполняемый текст сценария отличается от текста в редакторе; точки останова ставятся по номерам строк</source>
        <translation>%1: the running script differs from the text in the editor; breakpoints are set by line number</translation>
    </message>
    <message>
        <source>Отладка приложения &quot;%1&quot; (pid %2) окончена</source>
        <translation>Debugging of the application &quot;%1&quot; (pid %2) ended</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; уже запущено.<byte value="xd"/>
Запустить ещё один экземпляр приложения?</source>
        <translation>The application &apos;%1&apos; is already running.<byte value="xd"/>
Start another instance of it?</translation>
    </message>
    <message>
        <source>Не удалось запустить %1</source>
        <translation>Could not start %1</translation>
    </message>
    <message>
        <source>Запущено приложение &quot;%1&quot; (pid %2)%3</source>
        <translation>Started the application &quot;%1&quot; (pid %2)%3</translation>
    </message>
    <message>
        <source> без отладки</source>
        <translation> without debugging</translation>
    </message>
    <message>
        <source>%1: в строке %2 нет инструкций, контрольная точка перенесена в строку %3</source>
        <translation>%1: line %2 has no statement, the breakpoint moved to line %3</translation>
    </message>
    <message>
        <source>%1: в строке %2 нет инструкций, контрольная точка не поставлена</source>
        <translation>%1: line %2 has no statement, no breakpoint was set</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignDialogs</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignModel</name>
    <message>
        <source>Порядок перехода</source>
        <translation>Tab Order</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения</source>
        <translation>The form is open read-only</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения: %1</source>
        <translation>The form is open read-only: %1</translation>
    </message>
    <message>
        <source>Нет проектируемой формы</source>
        <translation>No form is being designed</translation>
    </message>
    <message>
        <source>Перемещение компонентов запрещено</source>
        <translation>Moving components is locked</translation>
    </message>
    <message>
        <source>В этом конструкторе компоненты палитры не вставляются</source>
        <translation>Palette components cannot be placed in this designer</translation>
    </message>
    <message>
        <source>Класс %1 не зарегистрирован</source>
        <translation>The class %1 is not registered</translation>
    </message>
    <message>
        <source>%1 не может содержать элементы управления</source>
        <translation>%1 cannot contain controls</translation>
    </message>
    <message>
        <source>Элементы управления не помещаются в модуль данных</source>
        <translation>Controls cannot be placed on a data module</translation>
    </message>
    <message>
        <source>%1 не помещается на форму</source>
        <translation>%1 cannot be placed on a form</translation>
    </message>
    <message>
        <source>%1 не компонент</source>
        <translation>%1 is not a component</translation>
    </message>
    <message>
        <source>%1 не может содержать %2</source>
        <translation>%1 cannot contain %2</translation>
    </message>
    <message>
        <source>Вставка %1</source>
        <translation>Insert %1</translation>
    </message>
    <message>
        <source>Компонент %1 создан классом формы и не может быть удалён</source>
        <translation>The component %1 is made by the form&apos;s class and cannot be deleted</translation>
    </message>
    <message>
        <source>Удаление</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Вставка</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Перемещение</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Изменение размера</source>
        <translation>Resize</translation>
    </message>
    <message>
        <source>%1 — событие, а не свойство</source>
        <translation>%1 is an event, not a property</translation>
    </message>
    <message>
        <source>%1.%2</source>
        <translation>%1.%2</translation>
    </message>
    <message>
        <source>«%1» не является именем процедуры</source>
        <translation>&quot;%1&quot; is not a procedure name</translation>
    </message>
    <message>
        <source>%1 — не событие</source>
        <translation>%1 is not an event</translation>
    </message>
    <message>
        <source>Компонент %1 создан классом формы и не может быть переименован</source>
        <translation>The component %1 is made by the form&apos;s class and cannot be renamed</translation>
    </message>
    <message>
        <source>Имя компонента не может быть пустым</source>
        <translation>A component name cannot be empty</translation>
    </message>
    <message>
        <source>Переименование %1</source>
        <translation>Rename %1</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Align to Grid</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Выравнивание</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Порядок создания</source>
        <translation>Creation Order</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignerHost</name>
    <message>
        <source>элемент подключён к отладчику</source>
        <translation>the item is attached to the debugger</translation>
    </message>
    <message>
        <source>форму не удалось прочитать (%1); она сохраняется как есть</source>
        <translation>the form could not be read (%1); it is kept as it is</translation>
    </message>
    <message>
        <source>окно «О программе» не удалось прочитать (%1); оно сохраняется как есть</source>
        <translation>the About box could not be read (%1); it is kept as it is</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignerWidget</name>
    <message>
        <source>Форма открыта только для чтения.</source>
        <translation>The form is open read-only.</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения: %1</source>
        <translation>The form is open read-only: %1</translation>
    </message>
    <message>
        <source>Порядок перехода</source>
        <translation>Tab Order</translation>
    </message>
    <message>
        <source>Элементы %1 в порядке перехода:</source>
        <translation>Controls of %1 in tab order:</translation>
    </message>
    <message>
        <source>Порядок создания</source>
        <translation>Creation Order</translation>
    </message>
    <message>
        <source>Компоненты в порядке создания:</source>
        <translation>Components in creation order:</translation>
    </message>
    <message>
        <source>Конструктор меню...</source>
        <translation>Menu Designer...</translation>
    </message>
    <message>
        <source>Новая страница</source>
        <translation>New Page</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Align to Grid</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Выравнивание...</source>
        <translation>Align...</translation>
    </message>
    <message>
        <source>Размер...</source>
        <translation>Size...</translation>
    </message>
    <message>
        <source>Масштаб...</source>
        <translation>Scale...</translation>
    </message>
    <message>
        <source>Порядок перехода...</source>
        <translation>Tab Order...</translation>
    </message>
    <message>
        <source>Порядок создания...</source>
        <translation>Creation Order...</translation>
    </message>
    <message>
        <source>Запретить перемещение</source>
        <translation>Lock Controls</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Редактор действий...</source>
        <translation>Action List Editor...</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorDisplayPage</name>
    <message>
        <source>Свой шрифт (иначе шрифт схемы синтаксиса)</source>
        <translation>Own font (otherwise the syntax scheme&apos;s font)</translation>
    </message>
    <message>
        <source>Номера строк</source>
        <translation>Line numbers</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Правая граница (столбец):</source>
        <translation>Right edge (column):</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorOptionsPage</name>
    <message>
        <source>Отступы символами табуляции</source>
        <translation>Indent with tab characters</translation>
    </message>
    <message>
        <source>Автоотступ</source>
        <translation>Auto indent</translation>
    </message>
    <message>
        <source>Backspace убирает отступ</source>
        <translation>Backspace unindents</translation>
    </message>
    <message>
        <source>Переносить длинные строки</source>
        <translation>Wrap long lines</translation>
    </message>
    <message>
        <source>Показывать пробелы и табуляции</source>
        <translation>Show spaces and tabs</translation>
    </message>
    <message>
        <source>Выделять строку курсора</source>
        <translation>Highlight the caret line</translation>
    </message>
    <message>
        <source>Подсвечивать парные скобки</source>
        <translation>Highlight matching brackets</translation>
    </message>
    <message>
        <source>Ширина табуляции:</source>
        <translation>Tab width:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorStatus</name>
    <message>
        <source>Изменён</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>Замена</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>Вставка</source>
        <translation>Insert</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EnvironmentOptionsDialog</name>
    <message>
        <source>Среда разработки</source>
        <translation>Environment Options</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EvaluationWait</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Вычисление: %1</source>
        <translation>Evaluating: %1</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EventModel</name>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Процедура</source>
        <translation>Procedure</translation>
    </message>
</context>
<context>
    <name>vmo::ide::FileFilter</name>
    <message>
        <source>Все проекты (%1)|%1</source>
        <translation>All projects (%1)|%1</translation>
    </message>
    <message>
        <source>Все (*.*)|*.*</source>
        <translation>All files (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::FindDialog</name>
    <message>
        <source>Заменить на:</source>
        <translation>Replace with:</translation>
    </message>
    <message>
        <source>Найти:</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>С учётом регистра</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>Слово целиком</source>
        <translation>Whole words</translation>
    </message>
    <message>
        <source>Регулярное выражение</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Backward</translation>
    </message>
    <message>
        <source>Найти далее</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Заменить всё</source>
        <translation>Replace All</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Замена</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Не найдено: </source>
        <translation>Not found: </translation>
    </message>
    <message>
        <source>Заменено: </source>
        <translation>Replaced: </translation>
    </message>
</context>
<context>
    <name>vmo::ide::FormDesignerPart</name>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source> [форма]</source>
        <translation> [form]</translation>
    </message>
    <message>
        <source>%1: привязка %2 снята: такой процедуры нет в сценарии</source>
        <translation>%1: binding %2 removed: the script has no such procedure</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ImageDialog</name>
    <message>
        <source>Изображение</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Загрузить...</source>
        <translation>Load...</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Загрузить изображение</source>
        <translation>Load Picture</translation>
    </message>
    <message>
        <source>Изображения (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.bmp *.gif);;All files (*)</translation>
    </message>
    <message>
        <source>«%1» не является изображением</source>
        <translation>&quot;%1&quot; is not a picture</translation>
    </message>
    <message>
        <source>(нет изображения)</source>
        <translation>(no picture)</translation>
    </message>
</context>
<context>
    <name>vmo::ide::MemoPrinting</name>
    <message>
        <source>Настройка печати</source>
        <translation>Page Setup</translation>
    </message>
    <message>
        <source>Печать</source>
        <translation>Print</translation>
    </message>
</context>
<context>
    <name>vmo::ide::MenuDesigner</name>
    <message>
        <source>Конструктор меню: %1</source>
        <translation>Menu Designer: %1</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Вложенный</source>
        <translation>Submenu</translation>
    </message>
    <message>
        <source>Разделитель</source>
        <translation>Separator</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Заголовок:</source>
        <translation>Caption:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Пункт меню</source>
        <translation>Menu item</translation>
    </message>
</context>
<context>
    <name>vmo::ide::NewItemDialogs</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ObjectInspector</name>
    <message>
        <source>Инспектор объектов</source>
        <translation>Object Inspector</translation>
    </message>
    <message>
        <source>Свойства</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>События</source>
        <translation>Events</translation>
    </message>
</context>
<context>
    <name>vmo::ide::OrderDialog</name>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PaletteOptionsPage</name>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Страницы:</source>
        <translation>Pages:</translation>
    </message>
    <message>
        <source>Компоненты:</source>
        <translation>Components:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PaletteWidget</name>
    <message>
        <source>Выбор</source>
        <translation>Select</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PropertyEditors</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PropertyModel</name>
    <message>
        <source>«%1» не является элементом множества %2</source>
        <translation>&quot;%1&quot; is not a member of the set %2</translation>
    </message>
    <message>
        <source>«%1» не является целым числом</source>
        <translation>&quot;%1&quot; is not an integer</translation>
    </message>
    <message>
        <source>«%1» вне допустимого диапазона</source>
        <translation>&quot;%1&quot; is out of range</translation>
    </message>
    <message>
        <source>«%1» не является числом</source>
        <translation>&quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>«%1» не является логическим значением</source>
        <translation>&quot;%1&quot; is not a Boolean value</translation>
    </message>
    <message>
        <source>«%1» не является значением %2</source>
        <translation>&quot;%1&quot; is not a value of %2</translation>
    </message>
    <message>
        <source>«%1» не является сочетанием клавиш</source>
        <translation>&quot;%1&quot; is not a key combination</translation>
    </message>
    <message>
        <source>Свойство %1 не редактируется строкой</source>
        <translation>The property %1 cannot be edited as text</translation>
    </message>
    <message>
        <source>Свойство</source>
        <translation>Property</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ScaleDialog</name>
    <message>
        <source>Масштаб</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Масштаб, %:</source>
        <translation>Scale, %:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SchemeEditorDialog</name>
    <message>
        <source>Схема синтаксиса</source>
        <translation>Syntax Scheme</translation>
    </message>
    <message>
        <source>Цвет текста...</source>
        <translation>Text Colour...</translation>
    </message>
    <message>
        <source>Цвет фона...</source>
        <translation>Background Colour...</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Курсив</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Font:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SchemeStore</name>
    <message>
        <source>%1, строка %2: %3</source>
        <translation>%1, line %2: %3</translation>
    </message>
    <message>
        <source>Недопустимое имя файла схемы &apos;%1&apos;.</source>
        <translation>Invalid scheme file name &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Не удалось создать папку &apos;%1&apos;.</source>
        <translation>Could not create the folder &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Could not write &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ScriptEditor</name>
    <message>
        <source>Номер строки (1–%1):</source>
        <translation>Line number (1–%1):</translation>
    </message>
    <message>
        <source>Перейти к строке</source>
        <translation>Go to Line</translation>
    </message>
    <message>
        <source>Нет строки с номером &quot;%1&quot;.</source>
        <translation>There is no line &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Контрольная точка	F5</source>
        <translation>Toggle Breakpoint	F5</translation>
    </message>
    <message>
        <source>Разрешена</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Свойства...</source>
        <translation>Properties...</translation>
    </message>
    <message>
        <source>Вставить закладку</source>
        <translation>Set Bookmark</translation>
    </message>
    <message>
        <source>Перейти к закладке</source>
        <translation>Go to Bookmark</translation>
    </message>
    <message>
        <source>Закладка %1</source>
        <translation>Bookmark %1</translation>
    </message>
    <message>
        <source>Удалить все закладки</source>
        <translation>Clear All Bookmarks</translation>
    </message>
    <message>
        <source>Настройки...</source>
        <translation>Options...</translation>
    </message>
    <message>
        <source>Синтаксис...</source>
        <translation>Syntax...</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SizeDialog</name>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>Уменьшить до наименьшего</source>
        <translation>Shrink to smallest</translation>
    </message>
    <message>
        <source>Увеличить до наибольшего</source>
        <translation>Grow to largest</translation>
    </message>
    <message>
        <source>Точно:</source>
        <translation>Exactly:</translation>
    </message>
    <message>
        <source>Ширина</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Высота</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SurfaceOverlay</name>
    <message>
        <source>Перемещение</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Перемещение компонентов запрещено</source>
        <translation>Moving components is locked</translation>
    </message>
    <message>
        <source>Изменение размера</source>
        <translation>Resize</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SyntaxScheme</name>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>String</translation>
    </message>
    <message>
        <source>Число</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Ключевое слово</source>
        <translation>Keyword</translation>
    </message>
    <message>
        <source>Тип, стандартная функция</source>
        <translation>Type, standard function</translation>
    </message>
    <message>
        <source>Идентификатор</source>
        <translation>Identifier</translation>
    </message>
    <message>
        <source>Знак операции</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>Директива</source>
        <translation>Directive</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TAppDesigner</name>
    <message>
        <source>Крупные значки</source>
        <translation>Large Icons</translation>
    </message>
    <message>
        <source>Мелкие значки</source>
        <translation>Small Icons</translation>
    </message>
    <message>
        <source>Список</source>
        <translation>List</translation>
    </message>
    <message>
        <source>Таблица</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>По порядку создания</source>
        <translation>By Creation Order</translation>
    </message>
    <message>
        <source>По имени элемента</source>
        <translation>By Item Name</translation>
    </message>
    <message>
        <source>По имени объекта</source>
        <translation>By Object Name</translation>
    </message>
    <message>
        <source>По размеру</source>
        <translation>By Size</translation>
    </message>
    <message>
        <source>По дате</source>
        <translation>By Date</translation>
    </message>
    <message>
        <source>Элемент</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Изменён</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Упорядочить значки</source>
        <translation>Arrange Icons</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Открыть как папку</source>
        <translation>Open as Folder</translation>
    </message>
    <message>
        <source>Папку</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Администратор проекта</source>
        <translation>Project Manager</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TBPListForm</name>
    <message>
        <source>Строка</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Условие</source>
        <translation>Condition</translation>
    </message>
    <message>
        <source>Пропусков</source>
        <translation>Pass Count</translation>
    </message>
    <message>
        <source>&amp;Добавить</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>&amp;Удалить все</source>
        <translation>Delete &amp;All</translation>
    </message>
    <message>
        <source>&amp;Показать</source>
        <translation>&amp;View Source</translation>
    </message>
    <message>
        <source>&amp;Свойства</source>
        <translation>&amp;Properties</translation>
    </message>
    <message>
        <source>Разрешена</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>&amp;Запретить все</source>
        <translation>D&amp;isable All</translation>
    </message>
    <message>
        <source>&amp;Разрешить все</source>
        <translation>&amp;Enable All</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TBPPropForm</name>
    <message>
        <source>Контрольная точка</source>
        <translation>Breakpoint</translation>
    </message>
    <message>
        <source>Дополнительно</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Пр&amp;ервать</source>
        <translation>&amp;Break</translation>
    </message>
    <message>
        <source>Сообщение:</source>
        <translation>Log message:</translation>
    </message>
    <message>
        <source>Выражение:</source>
        <translation>Expression:</translation>
    </message>
    <message>
        <source>&amp;Строка:</source>
        <translation>&amp;Line:</translation>
    </message>
    <message>
        <source>&amp;Условие:</source>
        <translation>&amp;Condition:</translation>
    </message>
    <message>
        <source>&amp;Пропусков:</source>
        <translation>&amp;Pass count:</translation>
    </message>
    <message>
        <source>&amp;Разрешена:</source>
        <translation>&amp;Enabled:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TCallStackForm</name>
    <message>
        <source>Элемент</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>Процедура</source>
        <translation>Procedure</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TDebugManager</name>
    <message>
        <source>Истекло время вычисления</source>
        <translation>The evaluation timed out</translation>
    </message>
    <message>
        <source>cтрока</source>
        <translation>line</translation>
    </message>
    <message>
        <source>сообщение</source>
        <translation>message</translation>
    </message>
    <message>
        <source>Отладчик не подключён: %1</source>
        <translation>The debugger is not attached: %1</translation>
    </message>
    <message>
        <source>Отладчик: %1</source>
        <translation>Debugger: %1</translation>
    </message>
    <message>
        <source>Отладчик: к приложению &quot;%1&quot; (pid %2) уже подключён другой отладчик</source>
        <translation>Debugger: another debugger is already attached to the application &quot;%1&quot; (pid %2)</translation>
    </message>
    <message>
        <source>Отладчик: приложение &quot;%1&quot; (pid %2) говорит на протоколе отладки версии %3, а не %4; оно пропущено</source>
        <translation>Debugger: the application &quot;%1&quot; (pid %2) speaks version %3 of the debug protocol, not %4; it is skipped</translation>
    </message>
    <message>
        <source>Отладчик: связь с приложением &quot;%1&quot; прервана: %2</source>
        <translation>Debugger: the connection to the application &quot;%1&quot; was lost: %2</translation>
    </message>
    <message>
        <source>%1: выполняемый текст сценария отличается от текста элемента; точки останова ставятся по номерам строк</source>
        <translation>%1: the running script differs from the item&apos;s text; breakpoints are set by line number</translation>
    </message>
    <message>
        <source>Вычисление прервано</source>
        <translation>Evaluation cancelled</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TDebuggerView</name>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Прекратить отладку</source>
        <translation>Stop Debugging</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TEvalForm</name>
    <message>
        <source>Выражение:</source>
        <translation>Expression:</translation>
    </message>
    <message>
        <source>Результат:</source>
        <translation>Result:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TIDEForm</name>
    <message>
        <source>В стадии разработки.</source>
        <translation>Not available yet.</translation>
    </message>
    <message>
        <source>Адрес поддержки не задан.</source>
        <translation>No support address is set.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не найден. Удалить его из списка?</source>
        <translation>The file &apos;%1&apos; was not found. Remove it from the list?</translation>
    </message>
    <message>
        <source>Неизвестная ошибка.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Не удалось открыть &apos;%1&apos;: %2</source>
        <translation>Could not open &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось сохранить &apos;%1&apos;: %2</source>
        <translation>Could not save &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Открыть проект</source>
        <translation>Open Project</translation>
    </message>
    <message>
        <source>Создать приложение</source>
        <translation>New Application</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; уже открыто.</source>
        <translation>The application &apos;%1&apos; is already open.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>The file &apos;%1&apos; already exists. Replace it?</translation>
    </message>
    <message>
        <source>Сохранить проект как</source>
        <translation>Save Project As</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; открыт в среде разработки.</source>
        <translation>The file &apos;%1&apos; is open in the development environment.</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Could not write &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Перед выгрузкой библиотеки будут закрыты все формы.<byte value="xd"/>
Продолжать?</source>
        <translation>All forms will be closed before the library is unloaded.<byte value="xd"/>
Continue?</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TIDEOptForm</name>
    <message>
        <source>Изменения вступят в силу после перезапуска программы.
<byte value="xd"/>Некоторые настройки могут измениться.</source>
        <translation>The changes take effect when the program is restarted.
<byte value="xd"/>Some settings may change.</translation>
    </message>
    <message>
        <source>Открывать последний проект</source>
        <translation>Open the last project</translation>
    </message>
    <message>
        <source>Запрос на сохранение изменений</source>
        <translation>Ask to save changes</translation>
    </message>
    <message>
        <source>Сохранять положение окон</source>
        <translation>Keep window positions</translation>
    </message>
    <message>
        <source>Открывать главный элемент после загрузки</source>
        <translation>Open the main item after loading</translation>
    </message>
    <message>
        <source>Открывать администратор после загрузки</source>
        <translation>Show the administrator after loading</translation>
    </message>
    <message>
        <source>Сохранять отладочную информацию</source>
        <translation>Keep debug information</translation>
    </message>
    <message>
        <source>Папка проектов</source>
        <translation>Projects folder</translation>
    </message>
    <message>
        <source>Десктоп</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>Проект</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Дополнительно</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Папка проектов:</source>
        <translation>Projects folder:</translation>
    </message>
    <message>
        <source>Интерпретатор по умолчанию:</source>
        <translation>Default script language:</translation>
    </message>
    <message>
        <source>Язык интерфейса:</source>
        <translation>Interface language:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TKXHlpOptForm</name>
    <message>
        <source>Заголовок</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Добавить...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Файлы справки</source>
        <translation>Help files</translation>
    </message>
    <message>
        <source>Help-файлы</source>
        <translation>Help Files</translation>
    </message>
    <message>
        <source>Файлы справки (*.html;*.htm)|*.html;*.htm|Все (*.*)|*.*</source>
        <translation>Help files (*.html;*.htm)|*.html;*.htm|All files (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewItemDlg</name>
    <message>
        <source>Создать элемент</source>
        <translation>New Item</translation>
    </message>
    <message>
        <source>Новый</source>
        <translation>New</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewPrItemDlg</name>
    <message>
        <source>Новый элемент</source>
        <translation>New Item</translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Папка:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Заполните все поля.</source>
        <translation>Fill in every field.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже существует.</source>
        <translation>The item &apos;%1&apos; already exists.</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewProjDlg</name>
    <message>
        <source>Приложение уже открыто</source>
        <translation>The application is already open</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>The file &apos;%1&apos; already exists. Replace it?</translation>
    </message>
    <message>
        <source>Новое приложение</source>
        <translation>New Application</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Приложения</source>
        <translation>Applications</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TPackagesDialog</name>
    <message>
        <source>Пакет &apos;%1&apos; нужен открытому приложению и остаётся загруженным.</source>
        <translation>Package &apos;%1&apos; is needed by an open application and stays loaded.</translation>
    </message>
    <message>
        <source>Пакеты</source>
        <translation>Packages</translation>
    </message>
    <message>
        <source>Пакет</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Добавить...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Пакеты времени разработки (отмеченные загружены):</source>
        <translation>Design-time packages (checked ones are loaded):</translation>
    </message>
    <message>
        <source>Добавить пакет</source>
        <translation>Add Package</translation>
    </message>
    <message>
        <source>Пакеты (*.so;*.bpl)|*.so;*.bpl|Все (*.*)|*.*</source>
        <translation>Packages (*.so;*.bpl)|*.so;*.bpl|All (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TSyntaxSetupForm</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Схемы синтаксиса</source>
        <translation>Syntax Schemes</translation>
    </message>
    <message>
        <source>Языки</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>Редактировать схему...</source>
        <translation>Edit Scheme...</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Схема:</source>
        <translation>Scheme:</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Could not write &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TTreeViewForm</name>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Проекты</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>New</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TWatchListForm</name>
    <message>
        <source>Выражение</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>&amp;Добавить</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Удалить все</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>&amp;Свойства</source>
        <translation>&amp;Properties</translation>
    </message>
    <message>
        <source>Разрешено</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Запретить все</source>
        <translation>Disable All</translation>
    </message>
    <message>
        <source>Разрешить все</source>
        <translation>Enable All</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TWatchPropForm</name>
    <message>
        <source>Выражение</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Разрешено</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Формат</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>По умолчанию</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>&amp;Шестнадцатиричный</source>
        <translation>&amp;Hexadecimal</translation>
    </message>
    <message>
        <source>&amp;С плавающей точкой</source>
        <translation>&amp;Floating point</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выражение:</source>
        <translation>Expression:</translation>
    </message>
    <message>
        <source>&amp;Разрядность:</source>
        <translation>&amp;Digits:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::WindowListDialog</name>
    <message>
        <source>Окна</source>
        <translation>Windows</translation>
    </message>
</context>
</TS>
