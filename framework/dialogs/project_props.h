#pragma once
// TProjectPropsForm: the properties of an application ("Свойства проекта"): title, help
// file, main item name, splash, protection and password, tray and hidden main window; the
// version meta values; the run-time packages of its side file. What TRootItem::EditProps
// shows.

#include "framework/project/package_list.h"

#include "platform/base/hresult.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vmo::kx {

class TRootItem;

class TProjectPropsForm : public QDialog {
    Q_OBJECT
public:
    explicit TProjectPropsForm(QWidget* parent = nullptr);
    ~TProjectPropsForm() override;

    // Fills the pages, runs the dialog, writes on OK; the root is unlocked in every case.
    // Raises OleError when the attributes cannot be written.
    int EditItemProps(TRootItem* root);
    void Prepare(TRootItem* root);
    void Apply(TRootItem* root);

    // ---- package page handlers ----
    void PackageChecked(int row);   // a check mark clicked
    void PackageSelected(int row);  // a row clicked (-1: none)
    // "Добавить...": the chosen file (through the prompter's open dialog when empty).
    void AddPackage(const QString& chosen = QString());
    void DeletePackage();           // "Удалить"
    void DefaultPackages();         // "По умолчанию"
    const TPackageList& packages() const { return m_packages; }

    // Общие
    QLineEdit* TitleEdit;
    QLineEdit* HelpFileEdit;
    QLineEdit* NameEdit;
    QCheckBox* SplashCheckBox;
    QCheckBox* ProtectCheckBox;
    QLineEdit* PassEdit;
    QCheckBox* TrayCheckBox;
    QCheckBox* HideMainCheckBox;
    // Версия
    QLineEdit* VersionEdit;
    QLineEdit* CompanyEdit;
    QLineEdit* AuthorEdit;
    QLineEdit* DateEdit;
    QLineEdit* ProductEdit;
    QPlainTextEdit* Info;
    // Пакеты
    QListWidget* PListBox;
    QPushButton* AddPackageBtn;
    QPushButton* DelPackageBtn;
    QPushButton* DefaultBtn;
    QLabel* PText;

private:
    void appendRow(const TPackageInfo& info);
    void refillRows();
    TPackageList m_packages;
};

// "Для защиты проекта задайте пароль."
QString protectWithoutPasswordText();

HRESULT ShowProjectProps(TRootItem& root);

} // namespace vmo::kx
