<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU" sourcelanguage="ru">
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
        <translation>Alkalmazáslista</translation>
    </message>
    <message>
        <source>Все права защищены.
Велмора: платформа приложений для торговли и услуг.
Поддержка: см. README установки.</source>
        <translation>Minden jog fenntartva.
Velmora: alkalmazásplatform kereskedelemhez és szolgáltatásokhoz.
Támogatás: lásd a telepítés README fájlját.</translation>
    </message>
    <message>
        <source>Запустить</source>
        <translation>Indítás</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Mégse</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Hozzáadás</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Szerkesztés</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Törlés</translation>
    </message>
    <message>
        <source>Конфигуратор</source>
        <translation>Beállítások</translation>
    </message>
    <message>
        <source>Скачать обновление</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Обновления</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Удалить %1?</source>
        <translation>Törli: %1?</translation>
    </message>
    <message>
        <source>Обновлений программы нет. Вы испоьзуете последнюю версию</source>
        <translation>No updates found.</translation>
    </message>
    <message>
        <source>Проверка обновлений...</source>
        <translation>Frissítések keresése...</translation>
    </message>
</context>
</TS>
