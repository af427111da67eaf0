<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="uk">
<context>
    <name>vmo::updater::TUpdateForm</name>
    <message>
        <source>Доступна нова версія програми %1</source>
        <translation>A new version of %1 is available</translation>
    </message>
    <message>
        <source>Для вас доступна нова версія програми %1. Клікніть, щоб завантажити і встановити.</source>
        <translation>A new version of %1 is available for you. Click to download and install it.</translation>
    </message>
    <message>
        <source>Для отримання оновлення натисніть &quot;Завантажити&quot;</source>
        <translation>To get the update, press &quot;Download&quot;</translation>
    </message>
    <message>
        <source>Оновлення програми %1</source>
        <translation>%1 Update</translation>
    </message>
    <message>
        <source>Завантажити</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Додаток</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Поточна версія</source>
        <translation>Installed version</translation>
    </message>
    <message>
        <source>Доступна версія</source>
        <translation>Available version</translation>
    </message>
    <message>
        <source>Відкрити</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Закрити</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Зачекайте...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Оновлення завантажено. Встановити?</source>
        <translation>The update was downloaded. Install it?</translation>
    </message>
    <message>
        <source>В процесі завантаження файлу виникла помилка. Спробуйте трохи пізніше.

</source>
        <translation>The file could not be downloaded. Please try again a little later.

</translation>
    </message>
    <message>
        <source>Велмора</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Скасувати</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не вдалося запустити встановлення оновлення %1.

%2</source>
        <translation>Could not start the installation of update %1.

%2</translation>
    </message>
    <message>
        <source>Скасовано</source>
        <translation>Cancelled</translation>
    </message>
</context>
</TS>
