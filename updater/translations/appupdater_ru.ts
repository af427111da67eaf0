<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="uk">
<context>
    <name>vmo::updater::TUpdateForm</name>
    <message>
        <source>Доступна нова версія програми %1</source>
        <translation>Доступна новая версия программы %1</translation>
    </message>
    <message>
        <source>Для вас доступна нова версія програми %1. Клікніть, щоб завантажити і встановити.</source>
        <translation>Для вас доступна новая версия программы %1. Щёлкните, чтобы загрузить и установить.</translation>
    </message>
    <message>
        <source>Для отримання оновлення натисніть &quot;Завантажити&quot;</source>
        <translation>Для получения обновления нажмите &quot;Загрузить&quot;</translation>
    </message>
    <message>
        <source>Оновлення програми %1</source>
        <translation>Обновление программы %1</translation>
    </message>
    <message>
        <source>Завантажити</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Додаток</source>
        <translation>Приложение</translation>
    </message>
    <message>
        <source>Поточна версія</source>
        <translation>Текущая версия</translation>
    </message>
    <message>
        <source>Доступна версія</source>
        <translation>Доступная версия</translation>
    </message>
    <message>
        <source>Відкрити</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Закрити</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Зачекайте...</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Оновлення завантажено. Встановити?</source>
        <translation>Обновление загружено. Установить?</translation>
    </message>
    <message>
        <source>В процесі завантаження файлу виникла помилка. Спробуйте трохи пізніше.

</source>
        <translation>При загрузке файла произошла ошибка. Попробуйте немного позже.

</translation>
    </message>
    <message>
        <source>Велмора</source>
        <translation>Велмора</translation>
    </message>
    <message>
        <source>Скасувати</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Не вдалося запустити встановлення оновлення %1.

%2</source>
        <translation>Не удалось запустить установку обновления %1.

%2</translation>
    </message>
    <message>
        <source>Скасовано</source>
        <translation>Отменено</translation>
    </message>
</context>
</TS>
