<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="ru">
<context>
    <name>vmo::kx::TfrmProjectsFile</name>
    <message>
        <source>Приложение</source>
        <translation>Додаток</translation>
    </message>
    <message>
        <source>Название проекта</source>
        <translation>Назва</translation>
    </message>
    <message>
        <source>Имя файла</source>
        <translation>І`мя файлу</translation>
    </message>
    <message>
        <source>Описание проекта</source>
        <translation>Опис</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Укажите название проекта!</source>
        <translation>Вкажіть назву!</translation>
    </message>
    <message>
        <source>Укажите файл проекта!</source>
        <translation>Вкажіть файл!</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TfrmProjectsList</name>
    <message>
        <source>Список приложений</source>
        <translation>Перелік додатків</translation>
    </message>
    <message>
        <source>Все права защищены.
Велмора: платформа приложений для торговли и услуг.
Поддержка: см. README установки.</source>
        <translation>Усі права захищено.
Велмора: платформа додатків для торгівлі та послуг.
Підтримка: див. README встановлення.</translation>
    </message>
    <message>
        <source>Запустить</source>
        <translation>Запустити</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Додати</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Редагувати</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Вилучити</translation>
    </message>
    <message>
        <source>Конфигуратор</source>
        <translation>Конфігуратор</translation>
    </message>
    <message>
        <source>Скачать обновление</source>
        <translation>Завантажити оновлення</translation>
    </message>
    <message>
        <source>Обновления</source>
        <translation>Оновлення</translation>
    </message>
    <message>
        <source>Удалить %1?</source>
        <translation>Вилучити %1?</translation>
    </message>
    <message>
        <source>Обновлений программы нет. Вы испоьзуете последнюю версию</source>
        <translation>Оновлень наразі нема. Ви використовуєте останню версію</translation>
    </message>
    <message>
        <source>Проверка обновлений...</source>
        <translation>Перевірка оновлень...</translation>
    </message>
</context>
</TS>
