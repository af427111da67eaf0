<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru">
<context>
    <name>vmo::kx::ItemKinds</name>
    <message>
        <source>Приложение</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Приложения</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>Библиотека</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>Библиотеки</source>
        <translation>Libraries</translation>
    </message>
    <message>
        <source>Документ</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Документы</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>Список документов</source>
        <translation>Document list</translation>
    </message>
    <message>
        <source>Списки документов</source>
        <translation>Document lists</translation>
    </message>
    <message>
        <source>Комбинированый справочник</source>
        <translation>Combined reference book</translation>
    </message>
    <message>
        <source>Комбинированые справочники</source>
        <translation>Combined reference books</translation>
    </message>
    <message>
        <source>Структурный справочник</source>
        <translation>Tree reference book</translation>
    </message>
    <message>
        <source>Структурные справочники</source>
        <translation>Tree reference books</translation>
    </message>
    <message>
        <source>Специальная форма</source>
        <translation>Special form</translation>
    </message>
    <message>
        <source>Специальные формы</source>
        <translation>Special forms</translation>
    </message>
    <message>
        <source>Табличный справочник</source>
        <translation>Table reference book</translation>
    </message>
    <message>
        <source>Табличные справочники</source>
        <translation>Table reference books</translation>
    </message>
    <message>
        <source>Форма</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Формы</source>
        <translation>Forms</translation>
    </message>
    <message>
        <source>Диалог события</source>
        <translation>Event dialog</translation>
    </message>
    <message>
        <source>Диалог событиий</source>
        <translation>Event dialogs</translation>
    </message>
    <message>
        <source>Модуль данных</source>
        <translation>Data module</translation>
    </message>
    <message>
        <source>Модули данных</source>
        <translation>Data modules</translation>
    </message>
    <message>
        <source>Модуль</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Модули</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
</context>
<context>
    <name>vmo::kx::Projects</name>
    <message>
        <source>Незарегистрированный тип приложения</source>
        <translation>Unregistered application type</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TFolderDialog</name>
    <message>
        <source>Обзор папок</source>
        <translation>Browse for Folder</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TItemPropsForm</name>
    <message>
        <source>Свойства</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Порядок создания:</source>
        <translation>Creation order:</translation>
    </message>
    <message>
        <source>Автозагрузка:</source>
        <translation>Load at start:</translation>
    </message>
    <message>
        <source>Создан:</source>
        <translation>Created:</translation>
    </message>
    <message>
        <source>Изменён:</source>
        <translation>Modified:</translation>
    </message>
    <message>
        <source>Открыт:</source>
        <translation>Opened:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectDialogForm</name>
    <message>
        <source>Обзор</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>&amp;Папка:</source>
        <translation>&amp;Folder:</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Верхний уровень</source>
        <translation>Up One Level</translation>
    </message>
    <message>
        <source>Проект</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Создать папку</source>
        <translation>New Folder</translation>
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
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Элемент:</source>
        <translation>&amp;Item:</translation>
    </message>
    <message>
        <source>&amp;Тип:</source>
        <translation>&amp;Kind:</translation>
    </message>
    <message>
        <source>Все</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectItem</name>
    <message>
        <source>Имя &apos;%1&apos; уже занято.</source>
        <translation>The name &apos;%1&apos; is taken.</translation>
    </message>
    <message>
        <source>Сохранить изменения в &apos;%1&apos;?</source>
        <translation>Save the changes to &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать в самого себя.</source>
        <translation>The item &apos;%1&apos; cannot be copied into itself.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать в папку типа &apos;%2&apos;.</source>
        <translation>The item &apos;%1&apos; cannot be copied into a folder of the kind &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; открыт.</source>
        <translation>The item &apos;%1&apos; is open.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>The file &apos;%1&apos; already exists. Replace it?</translation>
    </message>
    <message>
        <source>Параметр &apos;%1&apos; уже существует</source>
        <translation>The parameter &apos;%1&apos; already exists</translation>
    </message>
    <message>
        <source>Недопустимое имя параметра &apos;%1&apos;</source>
        <translation>Invalid parameter name &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectPropsForm</name>
    <message>
        <source>Для защиты проекта задайте пароль.</source>
        <translation>Set a password to protect the project.</translation>
    </message>
    <message>
        <source>Свойства проекта</source>
        <translation>Project Properties</translation>
    </message>
    <message>
        <source>Показывать AboutBox во время загрузки</source>
        <translation>Show the About box while loading</translation>
    </message>
    <message>
        <source>Установить защиту</source>
        <translation>Protect the project</translation>
    </message>
    <message>
        <source>Показывать в Tray</source>
        <translation>Show in the tray</translation>
    </message>
    <message>
        <source>Скрывать главное окно</source>
        <translation>Hide the main window</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Файл справки:</source>
        <translation>Help file:</translation>
    </message>
    <message>
        <source>Имя главного элемента:</source>
        <translation>Main item name:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Windows Help (*.hlp)|*.hlp|HTML Help (*.chm)|*.chm|Все (*.*)|*.*</source>
        <translation>Windows Help (*.hlp)|*.hlp|HTML Help (*.chm)|*.chm|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Организация:</source>
        <translation>Company:</translation>
    </message>
    <message>
        <source>Разработчик:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Год выпуска:</source>
        <translation>Release year:</translation>
    </message>
    <message>
        <source>Название продукта:</source>
        <translation>Product name:</translation>
    </message>
    <message>
        <source>Дополнительные сведения:</source>
        <translation>More about the product:</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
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
        <source>По умолчанию</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Пакеты времени выполнения:</source>
        <translation>Run-time packages:</translation>
    </message>
    <message>
        <source>Пакеты</source>
        <translation>Packages</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Пакеты (*.so)|*.so|Все (*.*)|*.*</source>
        <translation>Packages (*.so)|*.so|All files (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TVmoTrayIcon</name>
    <message>
        <source>Закрыть приложение </source>
        <translation>Close the application </translation>
    </message>
    <message>
        <source>Показать главное окно</source>
        <translation>Show the main window</translation>
    </message>
</context>
</TS>
