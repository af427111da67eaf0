<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="ru">
<context>
    <name>IdeActions</name>
    <message>
        <source>Активизировать</source>
        <translation>Активізувати</translation>
    </message>
    <message>
        <source>Закрыть проект</source>
        <translation>Закрити проект</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Перейменувати</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Відкрити</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Відкрити теку</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <source>Порядок создания...</source>
        <translation>Порядок створення...</translation>
    </message>
    <message>
        <source>Свойства...</source>
        <translation>Властивості...</translation>
    </message>
    <message>
        <source>Свойства папки...</source>
        <translation>Властивості теки...</translation>
    </message>
    <message>
        <source>Создать...</source>
        <translation>Створити...</translation>
    </message>
    <message>
        <source>&amp;Открыть...</source>
        <translation>&amp;Відкрити...</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Зберегти</translation>
    </message>
    <message>
        <source>Сохранить &amp;как...</source>
        <translation>Зберегти &amp;як...</translation>
    </message>
    <message>
        <source>&amp;Печать</source>
        <translation>&amp;Друк</translation>
    </message>
    <message>
        <source>Настройка печати...</source>
        <translation>Налаштування друку...</translation>
    </message>
    <message>
        <source>Открыть проект...</source>
        <translation>Відкрити проект...</translation>
    </message>
    <message>
        <source>Сохранить проект</source>
        <translation>Зберегти проект</translation>
    </message>
    <message>
        <source>Сохранить проект как...</source>
        <translation>Зберегти проект як...</translation>
    </message>
    <message>
        <source>Закрыть всё</source>
        <translation>Закрити все</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Вихід</translation>
    </message>
    <message>
        <source>&amp;Найти...</source>
        <translation>&amp;Знайти...</translation>
    </message>
    <message>
        <source>Найти &amp;далее</source>
        <translation>Знайти &amp;далі</translation>
    </message>
    <message>
        <source>&amp;Замена...</source>
        <translation>&amp;Заміна...</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Пуск</translation>
    </message>
    <message>
        <source>Следующая инструкция</source>
        <translation>Наступна інструкція</translation>
    </message>
    <message>
        <source>Войти в инструкцию</source>
        <translation>Увійти в інструкцію</translation>
    </message>
    <message>
        <source>Выйти из инструкции</source>
        <translation>Вийти з інструкції</translation>
    </message>
    <message>
        <source>&amp;Прервать инструкцию</source>
        <translation>&amp;Перервати інструкцію</translation>
    </message>
    <message>
        <source>Выполнить до курсора</source>
        <translation>Виконати до курсора</translation>
    </message>
    <message>
        <source>Контрольное значение</source>
        <translation>Контрольне значення</translation>
    </message>
    <message>
        <source>Вычислить выражение</source>
        <translation>Обчислити вираз</translation>
    </message>
    <message>
        <source>Режим отладки</source>
        <translation>Режим налагодження</translation>
    </message>
    <message>
        <source>Обновить отладчик</source>
        <translation>Оновити налагоджувач</translation>
    </message>
    <message>
        <source>Прекратить отладку</source>
        <translation>Припинити налагодження</translation>
    </message>
    <message>
        <source>Остановить на ближайшей инструкции</source>
        <translation>Зупинити на найближчій інструкції</translation>
    </message>
    <message>
        <source>Текущая инструкция</source>
        <translation>Поточна інструкція</translation>
    </message>
    <message>
        <source>Контрольная точка</source>
        <translation>Контрольна точка</translation>
    </message>
    <message>
        <source>Выбрать модуль</source>
        <translation>Вибрати модуль</translation>
    </message>
    <message>
        <source>Выбрать форму</source>
        <translation>Вибрати форму</translation>
    </message>
    <message>
        <source>Форма / модуль</source>
        <translation>Форма / модуль</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Перевірити</translation>
    </message>
    <message>
        <source>Проверить всё</source>
        <translation>Перевірити все</translation>
    </message>
    <message>
        <source>Компилировать</source>
        <translation>Компілювати</translation>
    </message>
    <message>
        <source>Компилировать всё</source>
        <translation>Компілювати все</translation>
    </message>
    <message>
        <source>Главный элемент</source>
        <translation>Головний елемент</translation>
    </message>
    <message>
        <source>Импорт...</source>
        <translation>Імпорт...</translation>
    </message>
    <message>
        <source>Экспорт...</source>
        <translation>Експорт...</translation>
    </message>
    <message>
        <source>Поместить в репозитарий</source>
        <translation>Помістити до репозитарію</translation>
    </message>
    <message>
        <source>О программе </source>
        <translation>Про програму </translation>
    </message>
    <message>
        <source>Администратор</source>
        <translation>Адміністратор</translation>
    </message>
    <message>
        <source>Инспектор</source>
        <translation>Інспектор</translation>
    </message>
    <message>
        <source>Контрольные точки</source>
        <translation>Контрольні точки</translation>
    </message>
    <message>
        <source>Очередь вызовов</source>
        <translation>Черга викликів</translation>
    </message>
    <message>
        <source>Контрольные значения</source>
        <translation>Контрольні значення</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>Выполняемые приложения</source>
        <translation>Виконувані застосунки</translation>
    </message>
    <message>
        <source>Редактор</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Навигатор кода</source>
        <translation>Навігатор коду</translation>
    </message>
    <message>
        <source>Палитра выравнивания</source>
        <translation>Палітра вирівнювання</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Вирівняти по сітці</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>На передній план</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>На задній план</translation>
    </message>
    <message>
        <source>Выравнивание...</source>
        <translation>Вирівнювання...</translation>
    </message>
    <message>
        <source>Масштаб...</source>
        <translation>Масштаб...</translation>
    </message>
    <message>
        <source>Размер...</source>
        <translation>Розмір...</translation>
    </message>
    <message>
        <source>Порядок перехода...</source>
        <translation>Порядок переходу...</translation>
    </message>
    <message>
        <source>Запретить перемещение</source>
        <translation>Заборонити переміщення</translation>
    </message>
    <message>
        <source>Найти окно...</source>
        <translation>Знайти вікно...</translation>
    </message>
    <message>
        <source>&amp;Среда разработки</source>
        <translation>&amp;Середовище розробки</translation>
    </message>
    <message>
        <source>С&amp;хемы синтаксиса</source>
        <translation>С&amp;хеми синтаксису</translation>
    </message>
    <message>
        <source>&amp;Пакеты / ActiveX</source>
        <translation>&amp;Пакети / ActiveX</translation>
    </message>
    <message>
        <source>SmartHelp</source>
        <translation>SmartHelp</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Довідка</translation>
    </message>
    <message>
        <source>Справочник классов</source>
        <translation>Довідник класів</translation>
    </message>
    <message>
        <source>&amp;Поддержка...</source>
        <translation>&amp;Підтримка...</translation>
    </message>
    <message>
        <source>О программе...</source>
        <translation>Про програму...</translation>
    </message>
    <message>
        <source>&amp;Копировать</source>
        <translation>&amp;Копіювати</translation>
    </message>
    <message>
        <source>&amp;Вырезать</source>
        <translation>&amp;Вирізати</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Видалити</translation>
    </message>
    <message>
        <source>&amp;Вставить</source>
        <translation>&amp;Вставити</translation>
    </message>
    <message>
        <source>&amp;Повторить</source>
        <translation>&amp;Повторити</translation>
    </message>
    <message>
        <source>Выбрать всё</source>
        <translation>Вибрати все</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Пуск без отладки</source>
        <translation>Пуск без налагодження</translation>
    </message>
    <message>
        <source>Завершить приложение</source>
        <translation>Завершити застосунок</translation>
    </message>
    <message>
        <source>Перейти к строке...</source>
        <translation>Перейти до рядка...</translation>
    </message>
    <message>
        <source>Вставить закладку %1</source>
        <translation>Вставити закладку %1</translation>
    </message>
    <message>
        <source>Перейти к закладке %1</source>
        <translation>Перейти до закладки %1</translation>
    </message>
    <message>
        <source>Удалить все закладки</source>
        <translation>Видалити всі закладки</translation>
    </message>
    <message>
        <source>Контрольная точка	F5</source>
        <translation>Контрольна точка	F5</translation>
    </message>
    <message>
        <source>Список свойств и методов</source>
        <translation>Список властивостей і методів</translation>
    </message>
    <message>
        <source>Шаблоны кода</source>
        <translation>Шаблони коду</translation>
    </message>
</context>
<context>
    <name>IdeMenus</name>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Правка</source>
        <translation>&amp;Редагування</translation>
    </message>
    <message>
        <source>П&amp;оиск</source>
        <translation>П&amp;ошук</translation>
    </message>
    <message>
        <source>&amp;Вид</source>
        <translation>&amp;Вигляд</translation>
    </message>
    <message>
        <source>Пр&amp;оект</source>
        <translation>Пр&amp;оект</translation>
    </message>
    <message>
        <source>О&amp;тладка</source>
        <translation>Н&amp;алагодження</translation>
    </message>
    <message>
        <source>Н&amp;астройки</source>
        <translation>Н&amp;алаштування</translation>
    </message>
    <message>
        <source>&amp;Окна</source>
        <translation>&amp;Вікна</translation>
    </message>
    <message>
        <source>&amp;?</source>
        <translation>&amp;?</translation>
    </message>
    <message>
        <source>Открыть снова</source>
        <translation>Відкрити знову</translation>
    </message>
</context>
<context>
    <name>IdeOptionsPages</name>
    <message>
        <source>Отладчик</source>
        <translation>Налагоджувач</translation>
    </message>
    <message>
        <source>Десктоп</source>
        <translation>Десктоп</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Довідка</translation>
    </message>
    <message>
        <source>Палитра</source>
        <translation>Палітра</translation>
    </message>
    <message>
        <source>Редактор</source>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Отображение</source>
        <translation>Відображення</translation>
    </message>
</context>
<context>
    <name>IdeToolWindows</name>
    <message>
        <source>Администратор проекта</source>
        <translation>Адміністратор проекту</translation>
    </message>
    <message>
        <source>Контрольные точки</source>
        <translation>Контрольні точки</translation>
    </message>
    <message>
        <source>Вычисление выражений</source>
        <translation>Обчислення виразів</translation>
    </message>
    <message>
        <source>Контрольные значения</source>
        <translation>Контрольні значення</translation>
    </message>
    <message>
        <source>Очередь вызовов</source>
        <translation>Черга викликів</translation>
    </message>
    <message>
        <source>Выполняемые приложения</source>
        <translation>Виконувані застосунки</translation>
    </message>
    <message>
        <source>Инспектор объектов</source>
        <translation>Інспектор об&apos;єктів</translation>
    </message>
    <message>
        <source>Палитра компонентов</source>
        <translation>Палітра компонентів</translation>
    </message>
    <message>
        <source>Навигатор</source>
        <translation>Навігатор</translation>
    </message>
    <message>
        <source>Проекты</source>
        <translation>Проекти</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Довідка</translation>
    </message>
    <message>
        <source>Палитра выравнивания</source>
        <translation>Палітра вирівнювання</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>(Все действия)</source>
        <translation>(Усі дії)</translation>
    </message>
    <message>
        <source>(Без категории)</source>
        <translation>(Без категорії)</translation>
    </message>
    <message>
        <source>Стандартные действия</source>
        <translation>Стандартні дії</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AboutBox</name>
    <message>
        <source>О программе</source>
        <translation>Про програму</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ActionListEditor</name>
    <message>
        <source>Редактирование %1</source>
        <translation>Редагування %1</translation>
    </message>
    <message>
        <source>Новое действие</source>
        <translation>Нова дія</translation>
    </message>
    <message>
        <source>Новое стандартное действие...</source>
        <translation>Нова стандартна дія...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Категории:</source>
        <translation>Категорії:</translation>
    </message>
    <message>
        <source>Действия:</source>
        <translation>Дії:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AdminCommands</name>
    <message>
        <source>Название элемента не может быть пустым.</source>
        <translation>Назва елемента не може бути порожньою.</translation>
    </message>
    <message>
        <source>Название элемента &apos;%1&apos; длиннее 31 символа.</source>
        <translation>Назва елемента &apos;%1&apos; довша за 31 символ.</translation>
    </message>
    <message>
        <source>Название элемента не может содержать символы / \ : ! и управляющие символы.</source>
        <translation>Назва елемента не може містити символи / \ : ! і керівні символи.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже существует.</source>
        <translation>Елемент &apos;%1&apos; уже існує.</translation>
    </message>
    <message>
        <source>Удалить элемент &apos;%1&apos;?</source>
        <translation>Видалити елемент &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Удалить выбранные элементы?</source>
        <translation>Видалити вибрані елементи?</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя вставить в самого себя.</source>
        <translation>Елемент &apos;%1&apos; не можна вставити в самого себе.</translation>
    </message>
    <message>
        <source>Некуда вставить.</source>
        <translation>Немає куди вставити.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; не папка.</source>
        <translation>Елемент &apos;%1&apos; не тека.</translation>
    </message>
    <message>
        <source>Нечего вставить.</source>
        <translation>Нічого вставити.</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; нельзя перенести.</source>
        <translation>Застосунок &apos;%1&apos; не можна перенести.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя скопировать.</source>
        <translation>Елемент &apos;%1&apos; не можна скопіювати.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; нельзя перенести.</source>
        <translation>Елемент &apos;%1&apos; не можна перенести.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже в папке &apos;%2&apos;.</source>
        <translation>Елемент &apos;%1&apos; уже в теці &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; открыт.</source>
        <translation>Елемент &apos;%1&apos; відкрито.</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AlignDialog</name>
    <message>
        <source>Выравнивание</source>
        <translation>Вирівнювання</translation>
    </message>
    <message>
        <source>По горизонтали</source>
        <translation>По горизонталі</translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation>Без змін</translation>
    </message>
    <message>
        <source>Левые края</source>
        <translation>Ліві краї</translation>
    </message>
    <message>
        <source>Центры</source>
        <translation>Центри</translation>
    </message>
    <message>
        <source>Правые края</source>
        <translation>Праві краї</translation>
    </message>
    <message>
        <source>Равные интервалы</source>
        <translation>Рівні інтервали</translation>
    </message>
    <message>
        <source>По центру окна</source>
        <translation>По центру вікна</translation>
    </message>
    <message>
        <source>По вертикали</source>
        <translation>По вертикалі</translation>
    </message>
    <message>
        <source>Верхние края</source>
        <translation>Верхні краї</translation>
    </message>
    <message>
        <source>Нижние края</source>
        <translation>Нижні краї</translation>
    </message>
</context>
<context>
    <name>vmo::ide::AlignPalette</name>
    <message>
        <source>Выровнять левые края</source>
        <translation>Вирівняти ліві краї</translation>
    </message>
    <message>
        <source>Выровнять верхние края</source>
        <translation>Вирівняти верхні краї</translation>
    </message>
    <message>
        <source>Выровнять центры по горизонтали</source>
        <translation>Вирівняти центри по горизонталі</translation>
    </message>
    <message>
        <source>Выровнять центры по вертикали</source>
        <translation>Вирівняти центри по вертикалі</translation>
    </message>
    <message>
        <source>Выровнять правые края</source>
        <translation>Вирівняти праві краї</translation>
    </message>
    <message>
        <source>Выровнять нижние края</source>
        <translation>Вирівняти нижні краї</translation>
    </message>
    <message>
        <source>Равные промежутки по горизонтали</source>
        <translation>Рівні проміжки по горизонталі</translation>
    </message>
    <message>
        <source>Равные промежутки по вертикали</source>
        <translation>Рівні проміжки по вертикалі</translation>
    </message>
    <message>
        <source>По центру окна по горизонтали</source>
        <translation>По центру вікна по горизонталі</translation>
    </message>
    <message>
        <source>По центру окна по вертикали</source>
        <translation>По центру вікна по вертикалі</translation>
    </message>
</context>
<context>
    <name>vmo::ide::CollectionDialog</name>
    <message>
        <source>Добавить</source>
        <translation>Додати</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Вниз</translation>
    </message>
</context>
<context>
    <name>vmo::ide::CreationOrderDialog</name>
    <message>
        <source>Порядок создания</source>
        <translation>Порядок створення</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DebugOptionsPage</name>
    <message>
        <source>Отладчик сценариев</source>
        <translation>Налагоджувач сценаріїв</translation>
    </message>
    <message>
        <source>Показывать ошибки времени выполнения</source>
        <translation>Показувати помилки часу виконання</translation>
    </message>
    <message>
        <source>Всплывающее вычисление выражений</source>
        <translation>Спливне обчислення виразів</translation>
    </message>
    <message>
        <source>Автоматически загружать выполняемые модули</source>
        <translation>Автоматично завантажувати виконувані модулі</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DebuggerPart</name>
    <message>
        <source> - [отладка]</source>
        <translation> - [налагодження]</translation>
    </message>
    <message>
        <source>%1: выполняемый текст сценария отличается от текста в редакторе; точки останова ставятся по номерам строк</source>
        <translation>%1: виконуваний текст сценарію відрізняється від тексту в редакторі; точки зупинки ставляться за номерами рядків</translation>
    </message>
    <message>
        <source>Отладка приложения &quot;%1&quot; (pid %2) окончена</source>
        <translation>Налагодження застосунку &quot;%1&quot; (pid %2) завершено</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; уже запущено.<byte value="xd"/>
Запустить ещё один экземпляр приложения?</source>
        <translation>Застосунок &apos;%1&apos; уже запущено.<byte value="xd"/>
Запустити ще один екземпляр застосунку?</translation>
    </message>
    <message>
        <source>Не удалось запустить %1</source>
        <translation>Не вдалося запустити %1</translation>
    </message>
    <message>
        <source>Запущено приложение &quot;%1&quot; (pid %2)%3</source>
        <translation>Запущено застосунок &quot;%1&quot; (pid %2)%3</translation>
    </message>
    <message>
        <source> без отладки</source>
        <translation> без налагодження</translation>
    </message>
    <message>
        <source>%1: в строке %2 нет инструкций, контрольная точка перенесена в строку %3</source>
        <translation>%1: у рядку %2 немає інструкцій, контрольну точку перенесено в рядок %3</translation>
    </message>
    <message>
        <source>%1: в строке %2 нет инструкций, контрольная точка не поставлена</source>
        <translation>%1: у рядку %2 немає інструкцій, контрольну точку не поставлено</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignDialogs</name>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignModel</name>
    <message>
        <source>Порядок перехода</source>
        <translation>Порядок переходу</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения</source>
        <translation>Форму відкрито лише для читання</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения: %1</source>
        <translation>Форму відкрито лише для читання: %1</translation>
    </message>
    <message>
        <source>Нет проектируемой формы</source>
        <translation>Немає форми, що проектується</translation>
    </message>
    <message>
        <source>Перемещение компонентов запрещено</source>
        <translation>Переміщення компонентів заборонено</translation>
    </message>
    <message>
        <source>В этом конструкторе компоненты палитры не вставляются</source>
        <translation>У цьому конструкторі компоненти палітри не вставляються</translation>
    </message>
    <message>
        <source>Класс %1 не зарегистрирован</source>
        <translation>Клас %1 не зареєстровано</translation>
    </message>
    <message>
        <source>%1 не может содержать элементы управления</source>
        <translation>%1 не може містити елементи керування</translation>
    </message>
    <message>
        <source>Элементы управления не помещаются в модуль данных</source>
        <translation>Елементи керування не розміщуються в модулі даних</translation>
    </message>
    <message>
        <source>%1 не помещается на форму</source>
        <translation>%1 не розміщується на формі</translation>
    </message>
    <message>
        <source>%1 не компонент</source>
        <translation>%1 не компонент</translation>
    </message>
    <message>
        <source>%1 не может содержать %2</source>
        <translation>%1 не може містити %2</translation>
    </message>
    <message>
        <source>Вставка %1</source>
        <translation>Вставлення %1</translation>
    </message>
    <message>
        <source>Компонент %1 создан классом формы и не может быть удалён</source>
        <translation>Компонент %1 створено класом форми, і його не можна видалити</translation>
    </message>
    <message>
        <source>Удаление</source>
        <translation>Видалення</translation>
    </message>
    <message>
        <source>Вставка</source>
        <translation>Вставлення</translation>
    </message>
    <message>
        <source>Перемещение</source>
        <translation>Переміщення</translation>
    </message>
    <message>
        <source>Изменение размера</source>
        <translation>Зміна розміру</translation>
    </message>
    <message>
        <source>%1 — событие, а не свойство</source>
        <translation>%1 — подія, а не властивість</translation>
    </message>
    <message>
        <source>%1.%2</source>
        <translation>%1.%2</translation>
    </message>
    <message>
        <source>«%1» не является именем процедуры</source>
        <translation>«%1» не є ім&apos;ям процедури</translation>
    </message>
    <message>
        <source>%1 — не событие</source>
        <translation>%1 — не подія</translation>
    </message>
    <message>
        <source>Компонент %1 создан классом формы и не может быть переименован</source>
        <translation>Компонент %1 створено класом форми, і його не можна перейменувати</translation>
    </message>
    <message>
        <source>Имя компонента не может быть пустым</source>
        <translation>Ім&apos;я компонента не може бути порожнім</translation>
    </message>
    <message>
        <source>Переименование %1</source>
        <translation>Перейменування %1</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Вирівняти по сітці</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>На передній план</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>На задній план</translation>
    </message>
    <message>
        <source>Выравнивание</source>
        <translation>Вирівнювання</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Розмір</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Порядок создания</source>
        <translation>Порядок створення</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignerHost</name>
    <message>
        <source>элемент подключён к отладчику</source>
        <translation>елемент підключено до налагоджувача</translation>
    </message>
    <message>
        <source>форму не удалось прочитать (%1); она сохраняется как есть</source>
        <translation>форму не вдалося прочитати (%1); вона зберігається як є</translation>
    </message>
    <message>
        <source>окно «О программе» не удалось прочитать (%1); оно сохраняется как есть</source>
        <translation>вікно «Про програму» не вдалося прочитати (%1); воно зберігається як є</translation>
    </message>
</context>
<context>
    <name>vmo::ide::DesignerWidget</name>
    <message>
        <source>Форма открыта только для чтения.</source>
        <translation>Форму відкрито лише для читання.</translation>
    </message>
    <message>
        <source>Форма открыта только для чтения: %1</source>
        <translation>Форму відкрито лише для читання: %1</translation>
    </message>
    <message>
        <source>Порядок перехода</source>
        <translation>Порядок переходу</translation>
    </message>
    <message>
        <source>Элементы %1 в порядке перехода:</source>
        <translation>Елементи %1 у порядку переходу:</translation>
    </message>
    <message>
        <source>Порядок создания</source>
        <translation>Порядок створення</translation>
    </message>
    <message>
        <source>Компоненты в порядке создания:</source>
        <translation>Компоненти в порядку створення:</translation>
    </message>
    <message>
        <source>Конструктор меню...</source>
        <translation>Конструктор меню...</translation>
    </message>
    <message>
        <source>Новая страница</source>
        <translation>Нова сторінка</translation>
    </message>
    <message>
        <source>Выровнять по сетке</source>
        <translation>Вирівняти по сітці</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>На передній план</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>На задній план</translation>
    </message>
    <message>
        <source>Выравнивание...</source>
        <translation>Вирівнювання...</translation>
    </message>
    <message>
        <source>Размер...</source>
        <translation>Розмір...</translation>
    </message>
    <message>
        <source>Масштаб...</source>
        <translation>Масштаб...</translation>
    </message>
    <message>
        <source>Порядок перехода...</source>
        <translation>Порядок переходу...</translation>
    </message>
    <message>
        <source>Порядок создания...</source>
        <translation>Порядок створення...</translation>
    </message>
    <message>
        <source>Запретить перемещение</source>
        <translation>Заборонити переміщення</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Вирізати</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Копіювати</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Вставити</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Редактор действий...</source>
        <translation>Редактор дій...</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorDisplayPage</name>
    <message>
        <source>Свой шрифт (иначе шрифт схемы синтаксиса)</source>
        <translation>Власний шрифт (інакше шрифт схеми синтаксису)</translation>
    </message>
    <message>
        <source>Номера строк</source>
        <translation>Номери рядків</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>немає</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Шрифт:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Розмір:</translation>
    </message>
    <message>
        <source>Правая граница (столбец):</source>
        <translation>Права межа (стовпець):</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorOptionsPage</name>
    <message>
        <source>Отступы символами табуляции</source>
        <translation>Відступи символами табуляції</translation>
    </message>
    <message>
        <source>Автоотступ</source>
        <translation>Автовідступ</translation>
    </message>
    <message>
        <source>Backspace убирает отступ</source>
        <translation>Backspace прибирає відступ</translation>
    </message>
    <message>
        <source>Переносить длинные строки</source>
        <translation>Переносити довгі рядки</translation>
    </message>
    <message>
        <source>Показывать пробелы и табуляции</source>
        <translation>Показувати пробіли й табуляції</translation>
    </message>
    <message>
        <source>Выделять строку курсора</source>
        <translation>Виділяти рядок курсора</translation>
    </message>
    <message>
        <source>Подсвечивать парные скобки</source>
        <translation>Підсвічувати парні дужки</translation>
    </message>
    <message>
        <source>Ширина табуляции:</source>
        <translation>Ширина табуляції:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EditorStatus</name>
    <message>
        <source>Изменён</source>
        <translation>Змінено</translation>
    </message>
    <message>
        <source>Замена</source>
        <translation>Заміна</translation>
    </message>
    <message>
        <source>Вставка</source>
        <translation>Вставка</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EnvironmentOptionsDialog</name>
    <message>
        <source>Среда разработки</source>
        <translation>Середовище розробки</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Застосувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EvaluationWait</name>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Вычисление: %1</source>
        <translation>Обчислення: %1</translation>
    </message>
</context>
<context>
    <name>vmo::ide::EventModel</name>
    <message>
        <source>Событие</source>
        <translation>Подія</translation>
    </message>
    <message>
        <source>Процедура</source>
        <translation>Процедура</translation>
    </message>
</context>
<context>
    <name>vmo::ide::FileFilter</name>
    <message>
        <source>Все проекты (%1)|%1</source>
        <translation>Усі проекти (%1)|%1</translation>
    </message>
    <message>
        <source>Все (*.*)|*.*</source>
        <translation>Усі (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::FindDialog</name>
    <message>
        <source>Заменить на:</source>
        <translation>Замінити на:</translation>
    </message>
    <message>
        <source>Найти:</source>
        <translation>Знайти:</translation>
    </message>
    <message>
        <source>С учётом регистра</source>
        <translation>З урахуванням регістру</translation>
    </message>
    <message>
        <source>Слово целиком</source>
        <translation>Слово цілком</translation>
    </message>
    <message>
        <source>Регулярное выражение</source>
        <translation>Регулярний вираз</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Найти далее</source>
        <translation>Знайти далі</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Замінити</translation>
    </message>
    <message>
        <source>Заменить всё</source>
        <translation>Замінити все</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Замена</source>
        <translation>Заміна</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Пошук</translation>
    </message>
    <message>
        <source>Не найдено: </source>
        <translation>Не знайдено: </translation>
    </message>
    <message>
        <source>Заменено: </source>
        <translation>Замінено: </translation>
    </message>
</context>
<context>
    <name>vmo::ide::FormDesignerPart</name>
    <message>
        <source>О программе</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source> [форма]</source>
        <translation> [форма]</translation>
    </message>
    <message>
        <source>%1: привязка %2 снята: такой процедуры нет в сценарии</source>
        <translation>%1: прив&apos;язку %2 знято: такої процедури немає в сценарії</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ImageDialog</name>
    <message>
        <source>Изображение</source>
        <translation>Зображення</translation>
    </message>
    <message>
        <source>Загрузить...</source>
        <translation>Завантажити...</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Очистити</translation>
    </message>
    <message>
        <source>Загрузить изображение</source>
        <translation>Завантажити зображення</translation>
    </message>
    <message>
        <source>Изображения (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)</source>
        <translation>Зображення (*.png *.jpg *.jpeg *.bmp *.gif);;Усі файли (*)</translation>
    </message>
    <message>
        <source>«%1» не является изображением</source>
        <translation>«%1» не є зображенням</translation>
    </message>
    <message>
        <source>(нет изображения)</source>
        <translation>(немає зображення)</translation>
    </message>
</context>
<context>
    <name>vmo::ide::MemoPrinting</name>
    <message>
        <source>Настройка печати</source>
        <translation>Налаштування друку</translation>
    </message>
    <message>
        <source>Печать</source>
        <translation>Друк</translation>
    </message>
</context>
<context>
    <name>vmo::ide::MenuDesigner</name>
    <message>
        <source>Конструктор меню: %1</source>
        <translation>Конструктор меню: %1</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Додати</translation>
    </message>
    <message>
        <source>Вложенный</source>
        <translation>Вкладений</translation>
    </message>
    <message>
        <source>Разделитель</source>
        <translation>Роздільник</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>Заголовок:</source>
        <translation>Заголовок:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Пункт меню</source>
        <translation>Пункт меню</translation>
    </message>
</context>
<context>
    <name>vmo::ide::NewItemDialogs</name>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ObjectInspector</name>
    <message>
        <source>Инспектор объектов</source>
        <translation>Інспектор об&apos;єктів</translation>
    </message>
    <message>
        <source>Свойства</source>
        <translation>Властивості</translation>
    </message>
    <message>
        <source>События</source>
        <translation>Події</translation>
    </message>
</context>
<context>
    <name>vmo::ide::OrderDialog</name>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Вниз</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PaletteOptionsPage</name>
    <message>
        <source>Вверх</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>Страницы:</source>
        <translation>Сторінки:</translation>
    </message>
    <message>
        <source>Компоненты:</source>
        <translation>Компоненти:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PaletteWidget</name>
    <message>
        <source>Выбор</source>
        <translation>Вибір</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PropertyEditors</name>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::PropertyModel</name>
    <message>
        <source>«%1» не является элементом множества %2</source>
        <translation>«%1» не є елементом множини %2</translation>
    </message>
    <message>
        <source>«%1» не является целым числом</source>
        <translation>«%1» не є цілим числом</translation>
    </message>
    <message>
        <source>«%1» вне допустимого диапазона</source>
        <translation>«%1» поза допустимим діапазоном</translation>
    </message>
    <message>
        <source>«%1» не является числом</source>
        <translation>«%1» не є числом</translation>
    </message>
    <message>
        <source>«%1» не является логическим значением</source>
        <translation>«%1» не є логічним значенням</translation>
    </message>
    <message>
        <source>«%1» не является значением %2</source>
        <translation>«%1» не є значенням %2</translation>
    </message>
    <message>
        <source>«%1» не является сочетанием клавиш</source>
        <translation>«%1» не є поєднанням клавіш</translation>
    </message>
    <message>
        <source>Свойство %1 не редактируется строкой</source>
        <translation>Властивість %1 не редагується рядком</translation>
    </message>
    <message>
        <source>Свойство</source>
        <translation>Властивість</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Значення</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ScaleDialog</name>
    <message>
        <source>Масштаб</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Масштаб, %:</source>
        <translation>Масштаб, %:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SchemeEditorDialog</name>
    <message>
        <source>Схема синтаксиса</source>
        <translation>Схема синтаксису</translation>
    </message>
    <message>
        <source>Цвет текста...</source>
        <translation>Колір тексту...</translation>
    </message>
    <message>
        <source>Цвет фона...</source>
        <translation>Колір тла...</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Жирний</translation>
    </message>
    <message>
        <source>Курсив</source>
        <translation>Курсив</translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation>Підкреслений</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Шрифт:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SchemeStore</name>
    <message>
        <source>%1, строка %2: %3</source>
        <translation>%1, рядок %2: %3</translation>
    </message>
    <message>
        <source>Недопустимое имя файла схемы &apos;%1&apos;.</source>
        <translation>Неприпустиме ім&apos;я файлу схеми &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Не удалось создать папку &apos;%1&apos;.</source>
        <translation>Не вдалося створити теку &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Не вдалося записати &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>vmo::ide::ScriptEditor</name>
    <message>
        <source>Номер строки (1–%1):</source>
        <translation>Номер рядка (1–%1):</translation>
    </message>
    <message>
        <source>Перейти к строке</source>
        <translation>Перейти до рядка</translation>
    </message>
    <message>
        <source>Нет строки с номером &quot;%1&quot;.</source>
        <translation>Немає рядка з номером &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Контрольная точка	F5</source>
        <translation>Контрольна точка	F5</translation>
    </message>
    <message>
        <source>Разрешена</source>
        <translation>Дозволена</translation>
    </message>
    <message>
        <source>Свойства...</source>
        <translation>Властивості...</translation>
    </message>
    <message>
        <source>Вставить закладку</source>
        <translation>Вставити закладку</translation>
    </message>
    <message>
        <source>Перейти к закладке</source>
        <translation>Перейти до закладки</translation>
    </message>
    <message>
        <source>Закладка %1</source>
        <translation>Закладка %1</translation>
    </message>
    <message>
        <source>Удалить все закладки</source>
        <translation>Видалити всі закладки</translation>
    </message>
    <message>
        <source>Настройки...</source>
        <translation>Налаштування...</translation>
    </message>
    <message>
        <source>Синтаксис...</source>
        <translation>Синтаксис...</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Вирізати</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Копіювати</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Вставити</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SizeDialog</name>
    <message>
        <source>Размер</source>
        <translation>Розмір</translation>
    </message>
    <message>
        <source>Без изменения</source>
        <translation>Без змін</translation>
    </message>
    <message>
        <source>Уменьшить до наименьшего</source>
        <translation>Зменшити до найменшого</translation>
    </message>
    <message>
        <source>Увеличить до наибольшего</source>
        <translation>Збільшити до найбільшого</translation>
    </message>
    <message>
        <source>Точно:</source>
        <translation>Точно:</translation>
    </message>
    <message>
        <source>Ширина</source>
        <translation>Ширина</translation>
    </message>
    <message>
        <source>Высота</source>
        <translation>Висота</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SurfaceOverlay</name>
    <message>
        <source>Перемещение</source>
        <translation>Переміщення</translation>
    </message>
    <message>
        <source>Перемещение компонентов запрещено</source>
        <translation>Переміщення компонентів заборонено</translation>
    </message>
    <message>
        <source>Изменение размера</source>
        <translation>Зміна розміру</translation>
    </message>
</context>
<context>
    <name>vmo::ide::SyntaxScheme</name>
    <message>
        <source>Текст</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Коментар</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>Рядок</translation>
    </message>
    <message>
        <source>Число</source>
        <translation>Число</translation>
    </message>
    <message>
        <source>Ключевое слово</source>
        <translation>Ключове слово</translation>
    </message>
    <message>
        <source>Тип, стандартная функция</source>
        <translation>Тип, стандартна функція</translation>
    </message>
    <message>
        <source>Идентификатор</source>
        <translation>Ідентифікатор</translation>
    </message>
    <message>
        <source>Знак операции</source>
        <translation>Знак операції</translation>
    </message>
    <message>
        <source>Директива</source>
        <translation>Директива</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TAppDesigner</name>
    <message>
        <source>Крупные значки</source>
        <translation>Великі значки</translation>
    </message>
    <message>
        <source>Мелкие значки</source>
        <translation>Дрібні значки</translation>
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
        <source>По порядку создания</source>
        <translation>За порядком створення</translation>
    </message>
    <message>
        <source>По имени элемента</source>
        <translation>За назвою елемента</translation>
    </message>
    <message>
        <source>По имени объекта</source>
        <translation>За ім&apos;ям об&apos;єкта</translation>
    </message>
    <message>
        <source>По размеру</source>
        <translation>За розміром</translation>
    </message>
    <message>
        <source>По дате</source>
        <translation>За датою</translation>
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
        <source>Вырезать</source>
        <translation>Вирізати</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Копіювати</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Вставити</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Вигляд</translation>
    </message>
    <message>
        <source>Упорядочить значки</source>
        <translation>Упорядкувати значки</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Створити</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Теки</translation>
    </message>
    <message>
        <source>Открыть как папку</source>
        <translation>Відкрити як теку</translation>
    </message>
    <message>
        <source>Папку</source>
        <translation>Теку</translation>
    </message>
    <message>
        <source>Администратор проекта</source>
        <translation>Адміністратор проекту</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TBPListForm</name>
    <message>
        <source>Строка</source>
        <translation>Рядок</translation>
    </message>
    <message>
        <source>Условие</source>
        <translation>Умова</translation>
    </message>
    <message>
        <source>Пропусков</source>
        <translation>Пропусків</translation>
    </message>
    <message>
        <source>&amp;Добавить</source>
        <translation>&amp;Додати</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Видалити</translation>
    </message>
    <message>
        <source>&amp;Удалить все</source>
        <translation>В&amp;идалити всі</translation>
    </message>
    <message>
        <source>&amp;Показать</source>
        <translation>&amp;Показати</translation>
    </message>
    <message>
        <source>&amp;Свойства</source>
        <translation>&amp;Властивості</translation>
    </message>
    <message>
        <source>Разрешена</source>
        <translation>Дозволена</translation>
    </message>
    <message>
        <source>&amp;Запретить все</source>
        <translation>&amp;Заборонити всі</translation>
    </message>
    <message>
        <source>&amp;Разрешить все</source>
        <translation>&amp;Дозволити всі</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TBPPropForm</name>
    <message>
        <source>Контрольная точка</source>
        <translation>Контрольна точка</translation>
    </message>
    <message>
        <source>Дополнительно</source>
        <translation>Додатково</translation>
    </message>
    <message>
        <source>Пр&amp;ервать</source>
        <translation>Пе&amp;рервати</translation>
    </message>
    <message>
        <source>Сообщение:</source>
        <translation>Повідомлення:</translation>
    </message>
    <message>
        <source>Выражение:</source>
        <translation>Вираз:</translation>
    </message>
    <message>
        <source>&amp;Строка:</source>
        <translation>&amp;Рядок:</translation>
    </message>
    <message>
        <source>&amp;Условие:</source>
        <translation>&amp;Умова:</translation>
    </message>
    <message>
        <source>&amp;Пропусков:</source>
        <translation>&amp;Пропусків:</translation>
    </message>
    <message>
        <source>&amp;Разрешена:</source>
        <translation>&amp;Дозволена:</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TCallStackForm</name>
    <message>
        <source>Элемент</source>
        <translation>Елемент</translation>
    </message>
    <message>
        <source>Процедура</source>
        <translation>Процедура</translation>
    </message>
    <message>
        <source>Строка</source>
        <translation>Рядок</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Відкрити</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TDebugManager</name>
    <message>
        <source>Истекло время вычисления</source>
        <translation>Минув час обчислення</translation>
    </message>
    <message>
        <source>cтрока</source>
        <translation>рядок</translation>
    </message>
    <message>
        <source>сообщение</source>
        <translation>повідомлення</translation>
    </message>
    <message>
        <source>Отладчик не подключён: %1</source>
        <translation>Налагоджувач не підключено: %1</translation>
    </message>
    <message>
        <source>Отладчик: %1</source>
        <translation>Налагоджувач: %1</translation>
    </message>
    <message>
        <source>Отладчик: к приложению &quot;%1&quot; (pid %2) уже подключён другой отладчик</source>
        <translation>Налагоджувач: до застосунку &quot;%1&quot; (pid %2) уже підключено інший налагоджувач</translation>
    </message>
    <message>
        <source>Отладчик: приложение &quot;%1&quot; (pid %2) говорит на протоколе отладки версии %3, а не %4; оно пропущено</source>
        <translation>Налагоджувач: застосунок &quot;%1&quot; (pid %2) використовує протокол налагодження версії %3, а не %4; його пропущено</translation>
    </message>
    <message>
        <source>Отладчик: связь с приложением &quot;%1&quot; прервана: %2</source>
        <translation>Налагоджувач: зв&apos;язок із застосунком &quot;%1&quot; перервано: %2</translation>
    </message>
    <message>
        <source>%1: выполняемый текст сценария отличается от текста элемента; точки останова ставятся по номерам строк</source>
        <translation>%1: виконуваний текст сценарію відрізняється від тексту елемента; точки зупинки ставляться за номерами рядків</translation>
    </message>
    <message>
        <source>Вычисление прервано</source>
        <translation>Обчислення перервано</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TDebuggerView</name>
    <message>
        <source>Открыть</source>
        <translation>Відкрити</translation>
    </message>
    <message>
        <source>Прекратить отладку</source>
        <translation>Припинити налагодження</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TEvalForm</name>
    <message>
        <source>Выражение:</source>
        <translation>Вираз:</translation>
    </message>
    <message>
        <source>Результат:</source>
        <translation>Результат:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TIDEForm</name>
    <message>
        <source>В стадии разработки.</source>
        <translation>На стадії розробки.</translation>
    </message>
    <message>
        <source>Адрес поддержки не задан.</source>
        <translation>Адресу підтримки не задано.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не найден. Удалить его из списка?</source>
        <translation>Файл &apos;%1&apos; не знайдено. Видалити його зі списку?</translation>
    </message>
    <message>
        <source>Неизвестная ошибка.</source>
        <translation>Невідома помилка.</translation>
    </message>
    <message>
        <source>Не удалось открыть &apos;%1&apos;: %2</source>
        <translation>Не вдалося відкрити &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось сохранить &apos;%1&apos;: %2</source>
        <translation>Не вдалося зберегти &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Открыть проект</source>
        <translation>Відкрити проект</translation>
    </message>
    <message>
        <source>Создать приложение</source>
        <translation>Створити застосунок</translation>
    </message>
    <message>
        <source>Приложение &apos;%1&apos; уже открыто.</source>
        <translation>Застосунок &apos;%1&apos; уже відкрито.</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>Файл &apos;%1&apos; уже існує. Замінити?</translation>
    </message>
    <message>
        <source>Сохранить проект как</source>
        <translation>Зберегти проект як</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; открыт в среде разработки.</source>
        <translation>Файл &apos;%1&apos; відкрито в середовищі розробки.</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Не вдалося записати &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Перед выгрузкой библиотеки будут закрыты все формы.<byte value="xd"/>
Продолжать?</source>
        <translation>Перед вивантаженням бібліотеки буде закрито всі форми.<byte value="xd"/>
Продовжити?</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TIDEOptForm</name>
    <message>
        <source>Изменения вступят в силу после перезапуска программы.
<byte value="xd"/>Некоторые настройки могут измениться.</source>
        <translation>Зміни наберуть чинності після перезапуску програми.
<byte value="xd"/>Деякі налаштування можуть змінитися.</translation>
    </message>
    <message>
        <source>Открывать последний проект</source>
        <translation>Відкривати останній проект</translation>
    </message>
    <message>
        <source>Запрос на сохранение изменений</source>
        <translation>Запит на збереження змін</translation>
    </message>
    <message>
        <source>Сохранять положение окон</source>
        <translation>Зберігати положення вікон</translation>
    </message>
    <message>
        <source>Открывать главный элемент после загрузки</source>
        <translation>Відкривати головний елемент після завантаження</translation>
    </message>
    <message>
        <source>Открывать администратор после загрузки</source>
        <translation>Відкривати адміністратор після завантаження</translation>
    </message>
    <message>
        <source>Сохранять отладочную информацию</source>
        <translation>Зберігати налагоджувальну інформацію</translation>
    </message>
    <message>
        <source>Папка проектов</source>
        <translation>Тека проектів</translation>
    </message>
    <message>
        <source>Десктоп</source>
        <translation>Десктоп</translation>
    </message>
    <message>
        <source>Проект</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Дополнительно</source>
        <translation>Додатково</translation>
    </message>
    <message>
        <source>Папка проектов:</source>
        <translation>Тека проектів:</translation>
    </message>
    <message>
        <source>Интерпретатор по умолчанию:</source>
        <translation>Інтерпретатор за замовчуванням:</translation>
    </message>
    <message>
        <source>Язык интерфейса:</source>
        <translation>Мова інтерфейсу:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TKXHlpOptForm</name>
    <message>
        <source>Заголовок</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>Файл</translation>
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
        <source>Файлы справки</source>
        <translation>Файли довідки</translation>
    </message>
    <message>
        <source>Help-файлы</source>
        <translation>Файли довідки</translation>
    </message>
    <message>
        <source>Файлы справки (*.html;*.htm)|*.html;*.htm|Все (*.*)|*.*</source>
        <translation>Файли довідки (*.html;*.htm)|*.html;*.htm|Усі (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewItemDlg</name>
    <message>
        <source>Создать элемент</source>
        <translation>Створити елемент</translation>
    </message>
    <message>
        <source>Новый</source>
        <translation>Новий</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewPrItemDlg</name>
    <message>
        <source>Новый элемент</source>
        <translation>Новий елемент</translation>
    </message>
    <message>
        <source>Тип:</source>
        <translation>Тип:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Ім&apos;я:</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <source>Папка:</source>
        <translation>Тека:</translation>
    </message>
    <message>
        <source>Заполните все поля.</source>
        <translation>Заповніть усі поля.</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; уже существует.</source>
        <translation>Елемент &apos;%1&apos; уже існує.</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TNewProjDlg</name>
    <message>
        <source>Приложение уже открыто</source>
        <translation>Застосунок уже відкрито</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует. Заменить?</source>
        <translation>Файл &apos;%1&apos; уже існує. Замінити?</translation>
    </message>
    <message>
        <source>Новое приложение</source>
        <translation>Новий застосунок</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Ім&apos;я:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation>Мова:</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Створити</translation>
    </message>
    <message>
        <source>Приложения</source>
        <translation>Застосунки</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TPackagesDialog</name>
    <message>
        <source>Пакет &apos;%1&apos; нужен открытому приложению и остаётся загруженным.</source>
        <translation>Пакет &apos;%1&apos; потрібен відкритому застосунку і залишається завантаженим.</translation>
    </message>
    <message>
        <source>Пакеты</source>
        <translation>Пакети</translation>
    </message>
    <message>
        <source>Пакет</source>
        <translation>Пакет</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>Файл</translation>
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
        <source>Закрыть</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation>Опис:</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>Пакеты времени разработки (отмеченные загружены):</source>
        <translation>Пакети часу розробки (позначені завантажено):</translation>
    </message>
    <message>
        <source>Добавить пакет</source>
        <translation>Додати пакет</translation>
    </message>
    <message>
        <source>Пакеты (*.so;*.bpl)|*.so;*.bpl|Все (*.*)|*.*</source>
        <translation>Пакети (*.so;*.bpl)|*.so;*.bpl|Усі (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TSyntaxSetupForm</name>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Схемы синтаксиса</source>
        <translation>Схеми синтаксису</translation>
    </message>
    <message>
        <source>Языки</source>
        <translation>Мови</translation>
    </message>
    <message>
        <source>Редактировать схему...</source>
        <translation>Редагувати схему...</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Застосувати</translation>
    </message>
    <message>
        <source>Схема:</source>
        <translation>Схема:</translation>
    </message>
    <message>
        <source>Не удалось записать &apos;%1&apos;: %2</source>
        <translation>Не вдалося записати &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TTreeViewForm</name>
    <message>
        <source>Папки</source>
        <translation>Теки</translation>
    </message>
    <message>
        <source>Проекты</source>
        <translation>Проекти</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Створити</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TWatchListForm</name>
    <message>
        <source>Выражение</source>
        <translation>Вираз</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Значення</translation>
    </message>
    <message>
        <source>&amp;Добавить</source>
        <translation>&amp;Додати</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Вставити</translation>
    </message>
    <message>
        <source>&amp;Удалить</source>
        <translation>&amp;Видалити</translation>
    </message>
    <message>
        <source>Удалить все</source>
        <translation>Видалити всі</translation>
    </message>
    <message>
        <source>&amp;Свойства</source>
        <translation>&amp;Властивості</translation>
    </message>
    <message>
        <source>Разрешено</source>
        <translation>Дозволено</translation>
    </message>
    <message>
        <source>Запретить все</source>
        <translation>Заборонити всі</translation>
    </message>
    <message>
        <source>Разрешить все</source>
        <translation>Дозволити всі</translation>
    </message>
</context>
<context>
    <name>vmo::ide::TWatchPropForm</name>
    <message>
        <source>Выражение</source>
        <translation>Вираз</translation>
    </message>
    <message>
        <source>Разрешено</source>
        <translation>Дозволено</translation>
    </message>
    <message>
        <source>Формат</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>По умолчанию</source>
        <translation>За замовчуванням</translation>
    </message>
    <message>
        <source>&amp;Шестнадцатиричный</source>
        <translation>&amp;Шістнадцятковий</translation>
    </message>
    <message>
        <source>&amp;С плавающей точкой</source>
        <translation>З &amp;плаваючою крапкою</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Выражение:</source>
        <translation>Вираз:</translation>
    </message>
    <message>
        <source>&amp;Разрядность:</source>
        <translation>&amp;Розрядність:</translation>
    </message>
</context>
<context>
    <name>vmo::ide::WindowListDialog</name>
    <message>
        <source>Окна</source>
        <translation>Вікна</translation>
    </message>
</context>
</TS>
