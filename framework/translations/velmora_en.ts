<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru">
<context>
    <name>vmo::kx::TfrmProjectsFile</name>
    <message>
        <source>Приложение</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Название проекта</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Имя файла</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Описание проекта</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Укажите название проекта!</source>
        <translation>Enter a name!</translation>
    </message>
    <message>
        <source>Укажите файл проекта!</source>
        <translation>Enter a file name!</translation>
    </message>
</context>
<context>
    <name>vmo::kx::TfrmProjectsList</name>
    <message>
        <source>Список приложений</source>
        <translation>Application List</translation>
    </message>
    <message>
        <source>Все права защищены.
Велмора: платформа приложений для торговли и услуг.
Поддержка: см. README установки.</source>
        <translation>All rights reserved.
Velmora: an application platform for trade and services.
Support: see the installation&apos;s README.</translation>
    </message>
    <message>
        <source>Запустить</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Конфигуратор</source>
        <translation>Config</translation>
    </message>
    <message>
        <source>Скачать обновление</source>
        <translation>Download Updates</translation>
    </message>
    <message>
        <source>Обновления</source>
        <translation>Check Updates</translation>
    </message>
    <message>
        <source>Удалить %1?</source>
        <translation>Delete %1?</translation>
    </message>
    <message>
        <source>Обновлений программы нет. Вы испоьзуете последнюю версию</source>
        <translation>No updates found.</translation>
    </message>
    <message>
        <source>Проверка обновлений...</source>
        <translation>Checking for updates...</translation>
    </message>
</context>
</TS>
