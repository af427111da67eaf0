#pragma once
// The environment options dialog ("&Среда разработки"): pages registered by the parts of
// the environment, each with an order number and a title; OK and Apply apply every page.
// The environment's own pages: "Десктоп" (TIDEOptForm) and "Справка" (TKXHlpOptForm).

#include "ide/core/ide_options.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace vmo::ide {

class OptionsPage : public QWidget {
public:
    using QWidget::QWidget;
    // Applies what changed; called by OK and Apply.
    virtual void apply() = 0;
};

class OptionsPages {
public:
    struct Entry {
        int order;
        const char* title; // translated in the context "IdeOptionsPages"
        std::function<OptionsPage*(QWidget* parent)> create;
    };
    // The title is the code's text: mark it with QT_TRANSLATE_NOOP("IdeOptionsPages", "...").
    void add(int order, const char* title, std::function<OptionsPage*(QWidget*)> create);
    // In page order (equal orders in registration order).
    std::vector<Entry> entries() const;
    // The pages of those orders alone.
    OptionsPages only(const QList<int>& orders) const;

private:
    std::vector<Entry> m_entries;
};

class EnvironmentOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnvironmentOptionsDialog(const OptionsPages& pages, QWidget* parent = nullptr);
    void applyAll();
    int pageCount() const;
    OptionsPage* page(int index) const;
    QString pageTitle(int index) const;
    QListWidget* pageList() const { return m_list; }

private:
    QListWidget* m_list;
    QStackedWidget* m_stack;
    std::vector<OptionsPage*> m_pages;
};

// "Десктоп": the options object's values, the projects folder, the default script
// language and the interface language.
class TIDEOptForm : public OptionsPage {
    Q_OBJECT
public:
    // `applied` runs after the options were applied and saved (the main window copies them
    // into the framework and its dialogs).
    TIDEOptForm(TIDEOptions& options, const QStringList& scriptLanguages, std::function<void()> applied,
        QWidget* parent = nullptr);
    void apply() override;

    bool changed() const { return m_changed; }
    bool languageChanged() const { return m_languageChanged; }

    QCheckBox* OpenLastProjectCheck;
    QCheckBox* ConfirmOnCloseCheck;
    QCheckBox* StoreDesktopCheck;
    QCheckBox* OpenRootItemCheck;
    QCheckBox* ShowAdminCheck;
    QCheckBox* StoreDebugInfoCheck;
    QLineEdit* ProjectsDirEdit;
    QComboBox* ScriptCombo;
    QComboBox* LanguageCombo;

private:
    TIDEOptions& m_options;
    std::function<void()> m_applied;
    bool m_changed = false;
    bool m_languageChanged = false;
};

// "Изменения вступят в силу после перезапуска программы.\n\rНекоторые настройки могут измениться."
QString restartNoticeText();

// "Справка": extra help files, kept in the section "HELP" of the environment's INI file
// (title = file; a bare file name when it lies in the help folder).
class TKXHlpOptForm : public OptionsPage {
    Q_OBJECT
public:
    TKXHlpOptForm(const QString& iniFile, const QString& helpFolder, const QString& ownContents, QWidget* parent = nullptr);
    void apply() override;

    // "Добавить...": the chosen file (through the prompter when empty). The environment's
    // own contents file and a file listed already are ignored.
    void addFile(const QString& chosen = QString());
    void removeSelected();
    QTreeWidget* HlpListView;
    QPushButton* AddButton;
    QPushButton* DeleteButton;

private:
    QString m_ini;
    QString m_folder;
    QString m_own;
};

// The title of a help file: its HTML <title>, else its file name.
QString helpFileTitle(const QString& path);

} // namespace vmo::ide
