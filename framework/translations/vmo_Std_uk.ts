<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="ru">
<context>
    <name>vmo::kx::ItemKinds</name>
    <message>
        <source>Приложение</source>
        <translation>Застосунок</translation>
    </message>
    <message>
        <source>Приложения</source>
        <translation>Застосунки</translation>
    </message>
    <message>
        <source>Библиотека</source>
        <translation>Бібліотека</translation>
    </message>
    <message>
        <source>Библиотеки</source>
        <translation>Бібліотеки</translation>
    </message>
    <message>
        <source>Документ</source>
        <translation>Документ</translation>
    </message>
    <message>
        <source>Документы</source>
        <translation>Документи</translation>
    </message>
    <message>
        <source>Список документов</source>
        <translation>Список документів</translation>
    </message>
    <message>
        <source>Списки документов</source>
        <translation>Списки документів</translation>
    </message>
    <message>
        <source>Комбинированый справочник</source>
        <translation>Комбінований довідник</translation>
    </message>
    <message>
        <source>Комбинированые справочники</source>
        <translation>Комбіновані довідники</translation>
    </message>
    <message>
        <source>Структурный справочник</source>
        <translation>Структурний довідник</translation>
    </message>
    <message>
        <source>Структурные справочники</source>
        <translation>Структурні довідники</translation>
    </message>
    <message>
        <source>Специальная форма</source>
        <translation>Спеціальна форма</translation>
    </message>
    <message>
        <source>Специальные формы</source>
        <translation>Спеціальні форми</translation>
    </message>
    <message>
        <source>Табличный справочник</source>
        <translation>Табличний довідник</translation>
    </message>
    <message>
        <source>Табличные справочники</source>
        <translation>Табличні довідники</translation>
    </message>
    <message>
        <source>Форма</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Формы</source>
        <translation>Форми</translation>
    </message>
    <message>
        <source>Диалог события</source>
        <translation>Діалог події</translation>
    </message>
    <message>
        <source>Диалог событиий</source>
        <translation>Діалоги подій</translation>
    </message>
    <message>
        <source>Модуль данных</source>
        <translation>Модуль даних</translation>
    </message>
    <message>
        <source>Модули данных</source>
        <translation>Модулі даних</translation>
    </message>
    <message>
        <source>Модуль</source>
        <translation>Модуль</translation>
    </message>
    <message>
        <source>Модули</source>
        <translation>Модулі</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Тека</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Теки</translation>
    </message>
</context>
<context>
    <name>vmo::kx::Projects</name>
    <message>
        <source>Незарегистрированный тип приложения</source>
        <translation>Незареєстрований тип застосунку</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TFolderDialog</name>
    <message>
        <source>Обзор папок</source>
        <translation>Огляд тек</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TItemPropsForm</name>
    <message>
        <source>Свойства</source>
        <translation>Властивості</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>Загальні</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Ім&apos;я:</translation>
    </message>
    <message>
        <source>Порядок создания:</source>
        <translation>Порядок створення:</translation>
    </message>
    <message>
        <source>Автозагрузка:</source>
        <translation>Автозавантаження:</translation>
    </message>
    <message>
        <source>Создан:</source>
        <translation>Створено:</translation>
    </message>
    <message>
        <source>Изменён:</source>
        <translation>Змінено:</translation>
    </message>
    <message>
        <source>Открыт:</source>
        <translation>Відкрито:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Розмір:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectDialogForm</name>
    <message>
        <source>Обзор</source>
        <translation>Огляд</translation>
    </message>
    <message>
        <source>&amp;Папка:</source>
        <translation>&amp;Тека:</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Теки</translation>
    </message>
    <message>
        <source>Верхний уровень</source>
        <translation>Верхній рівень</translation>
    </message>
    <message>
        <source>Проект</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Создать папку</source>
        <translation>Створити теку</translation>
    </message>
    <message>
        <source>Список</source>
        <translation>Список</translation>
    </message>
    <message>
        <source>Таблица</source>
        <translation>Таблиця</translation>
    </message>
    <message>
        <source>Элемент</source>
        <translation>Елемент</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Ім&apos;я</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Розмір</translation>
    </message>
    <message>
        <source>Изменён</source>
        <translation>Змінено</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>&amp;Элемент:</source>
        <translation>&amp;Елемент:</translation>
    </message>
    <message>
        <source>&amp;Тип:</source>
        <translation>&amp;Тип:</translation>
    </message>
    <message>
        <source>Все</source>
        <translation>Усі</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectItem</name>
    <message>
        <source>Имя &apos;%1&apos; уже занято.</source>
        <translation>Ім&apos;я &apos;%1&apos; уже зайняте.</translation>
    </message>
    <message>
        <source>Сохранить изменения в &apos;%1&apos;?</source>
        <translation>Зберегти зміни в &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать в самого себя.</source>
        <translation>Елемент &apos;%1&apos; не можна скопіювати в самого себе.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать в папку типа &apos;%2&apos;.</source>
        <translation>Елемент &apos;%1&apos; не можна скопіювати в теку типу &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; открыт.</source>
        <translation>Елемент &apos;%1&apos; відкрито.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>Файл &apos;%1&apos; уже існує. Замінити?</translation>
    </message>
    <message>
        <source>Параметр &apos;%1&apos; уже существует</source>
        <translation>Параметр &apos;%1&apos; уже існує</translation>
    </message>
    <message>
        <source>Недопустимое имя параметра &apos;%1&apos;</source>
        <translation>Неприпустиме ім&apos;я параметра &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TProjectPropsForm</name>
    <message>
        <source>Для защиты проекта задайте пароль.</source>
        <translation>Для захисту проекту задайте пароль.</translation>
    </message>
    <message>
        <source>Свойства проекта</source>
        <translation>Властивості проекту</translation>
    </message>
    <message>
        <source>Показывать AboutBox во время загрузки</source>
        <translation>Показувати AboutBox під час завантаження</translation>
    </message>
    <message>
        <source>Установить защиту</source>
        <translation>Встановити захист</translation>
    </message>
    <message>
        <source>Показывать в Tray</source>
        <translation>Показувати в Tray</translation>
    </message>
    <message>
        <source>Скрывать главное окно</source>
        <translation>Приховувати головне вікно</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <source>Файл справки:</source>
        <translation>Файл довідки:</translation>
    </message>
    <message>
        <source>Имя главного элемента:</source>
        <translation>Ім&apos;я головного елемента:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>Загальні</translation>
    </message>
    <message>
        <source>Windows Help (*.hlp)|*.hlp|HTML Help (*.chm)|*.chm|Все (*.*)|*.*</source>
        <translation>Windows Help (*.hlp)|*.hlp|HTML Help (*.chm)|*.chm|Усі (*.*)|*.*</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Версія:</translation>
    </message>
    <message>
        <source>Организация:</source>
        <translation>Організація:</translation>
    </message>
    <message>
        <source>Разработчик:</source>
        <translation>Розробник:</translation>
    </message>
    <message>
        <source>Год выпуска:</source>
        <translation>Рік випуску:</translation>
    </message>
    <message>
        <source>Название продукта:</source>
        <translation>Назва продукту:</translation>
    </message>
    <message>
        <source>Дополнительные сведения:</source>
        <translation>Додаткові відомості:</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Версія</translation>
    </message>
    <message>
        <source>Добавить...</source>
        <translation>Додати...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>По умолчанию</source>
        <translation>За замовчуванням</translation>
    </message>
    <message>
        <source>Пакеты времени выполнения:</source>
        <translation>Пакети часу виконання:</translation>
    </message>
    <message>
        <source>Пакеты</source>
        <translation>Пакети</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Пакеты (*.so)|*.so|Все (*.*)|*.*</source>
        <translation>Пакети (*.so)|*.so|Усі (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TVmoTrayIcon</name>
    <message>
        <source>Закрыть приложение </source>
        <translation>Закрити застосунок </translation>
    </message>
    <message>
        <source>Показать главное окно</source>
        <translation>Показати головне вікно</translation>
    </message>
</context>
</TS>
