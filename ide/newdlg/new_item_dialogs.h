#pragma once
// File > "Создать...": the kind chooser TNewItemDlg ("Создать элемент"), then for a root
// kind the new-application dialog TNewProjDlg ("Новое приложение": caption, script name,
// file, language) and for any other kind the new-item dialog TNewPrItemDlg ("Новый
// элемент": name, caption, target folder). Each dialog is made for one use.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPointer>

#include "framework/project/project_item.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QToolButton;

namespace vmo::kx {
class TItemFactory;
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class SettingsStore;
class TAppDesigner;
class TIDEForm;

class TNewItemDlg : public QDialog {
    Q_OBJECT
public:
    // icons: the administrator's large images by kind image index.
    TNewItemDlg(const QList<QIcon>& icons, bool projectOpen, QWidget* parent = nullptr);

    kx::TItemFactory* Kind = nullptr;
    QTabBar* Tabs;
    QListWidget* List;
    QPushButton* OKBtn;
    // Chooses a kind as a click on its entry does; false when it is not listed.
    bool choose(const kx::TItemFactory* kind);
    QList<kx::TItemFactory*> listedKinds() const;
    // The size is kept between uses ("NewItemDlgProps").
    void restoreSize(const SettingsStore& store);
    void storeSize(SettingsStore& store) const;
};

class TNewProjDlg : public QDialog {
    Q_OBJECT
public:
    TNewProjDlg(kx::TItemFactory* kind, const QString& projectsDir, QWidget* parent = nullptr);

    QLineEdit* CEdit;
    QLineEdit* NEdit;
    QLineEdit* FEdit;
    QToolButton* FBrowse;
    QComboBox* LCombo;
    QPushButton* OKBtn;
    // The application's file as it will be made: a bare name in the projects folder, the
    // kind's extension, an absolute path.
    QString fileName() const;
    QString language() const;
    void selectLanguage(const QString& language);

private:
    void updateOk();
    void browse();
    kx::TItemFactory* m_kind;
    QString m_projectsDir;
};

class TNewPrItemDlg : public QDialog {
    Q_OBJECT
public:
    // icons: the administrator's small images (for the folder browser).
    TNewPrItemDlg(kx::TItemFactory* kind, kx::TProjectItem* folder, const QList<QIcon>& icons, QWidget* parent = nullptr);

    QLineEdit* NEdit;
    QLineEdit* CEdit;
    QLineEdit* FEdit;
    QToolButton* FBrowse;
    QLabel* TypeLabel;
    QPushButton* OKBtn;
    kx::TItemFactory* Kind;
    kx::TProjectItem* Folder() const { return m_folder.data(); }
    void setFolder(kx::TProjectItem* folder);
    // The folder browser (TFolderDialog); false when cancelled.
    bool browse();
    // What is wrong with the fields (empty when OK may be pressed).
    QString problem() const;

private:
    void updateOk();
    QPointer<kx::TProjectItem> m_folder;
    QList<QIcon> m_icons;
};

// The extension new files of a root kind get (this platform's for the stored ones).
QString newFileExtension(const kx::TItemFactory* kind);
// The file a typed name stands for: a bare name in the projects folder, the extension
// replaced by the kind's, absolute and clean.
QString normalizedApplicationFile(const QString& typed, const QString& projectsDir, const QString& ext);

// The commands: the chooser, then one of the two creations. They end with the new item open.
void FileNewCommand(TIDEForm& form, TAppDesigner& admin);
kx::TRootItem* NewApplication(TIDEForm& form, kx::TItemFactory* kind);
kx::TProjectItem* NewProjectItem(TIDEForm& form, TAppDesigner& admin, kx::TItemFactory* kind);

// Puts the chooser behind File > "Создать...".
void installNewItemDialogs(TIDEForm& form, TAppDesigner& admin);

} // namespace vmo::ide
