#pragma once
// The syntax schemes dialog ("Схемы синтаксиса"): which scheme file colours each script
// language (the section "Language syntax" of the environment's INI file), with a preview of
// the scheme on its sample text, and the scheme editor ("Редактировать схему..."), which
// saves an edited scheme into the user's scheme folder. "Применить" and OK write the
// assignments, Cancel writes nothing.

#include "ide/editor/scheme_store.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

class QCheckBox;
class QSplitter;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::ide {

class CodeMemo;
class SettingsStore;

class TSyntaxSetupForm : public QDialog {
    Q_OBJECT
public:
    TSyntaxSetupForm(const SchemeStore& store, const QString& iniFile, const QStringList& languages,
        QWidget* parent = nullptr);
    ~TSyntaxSetupForm() override;

    // Where the preview's height is kept ("SyntaxProps"); none: not kept.
    void keepLayoutIn(SettingsStore* store);

    QTreeWidget* Tree;
    QComboBox* SCombo;
    QPushButton* EditBtn;
    QPushButton* ApplyBtn;
    CodeMemo* Preview;

    // The scheme file assigned to a language now (not yet written).
    QString assignment(const QString& language) const;
    // Selects a language's node (what a click does); false when there is none.
    bool selectLanguage(const QString& language);
    // Chooses a scheme file for the selected language (what the combo box does).
    bool chooseScheme(const QString& fileName);
    QStringList schemeFiles() const { return m_files; }
    // Writes every assignment into "Language syntax"; false with a message when the file
    // cannot be written.
    bool apply();
    // The scheme editor on the chosen scheme; on OK the scheme is saved in the user's folder.
    // True when a scheme was saved.
    bool editScheme();

signals:
    // A scheme file was edited and saved: open memos using it take it again.
    void schemeSaved(const QString& fileName);
    void applied();

private:
    void listSchemes();
    void languageSelected();
    void schemeChosen(int index);
    void showPreview(const QString& fileName);
    QString selectedLanguage() const;

    SchemeStore m_store;
    QString m_ini;
    QSplitter* m_split = nullptr;
    SettingsStore* m_props = nullptr;
    QStringList m_files;
    QHash<QString, QString> m_assignments;
    bool m_updating = false;
};

// Edits one scheme: its name, font, paper and the colours and font styles of each token
// class.
class SchemeEditorDialog : public QDialog {
    Q_OBJECT
public:
    SchemeEditorDialog(const SyntaxScheme& scheme, const QString& sample, QWidget* parent = nullptr);

    SyntaxScheme scheme() const { return m_scheme; }
    QLineEdit* NameEdit;
    QLineEdit* FontEdit;
    QSpinBox* SizeEdit;
    QListWidget* Classes;
    QToolButton* ForegroundBtn;
    QToolButton* BackgroundBtn;
    QCheckBox* BoldBox;
    QCheckBox* ItalicBox;
    QCheckBox* UnderlineBox;
    CodeMemo* Sample;

    void selectClass(TokenClass cls);
    void setForeground(const QColor& colour);
    void setBackground(const QColor& colour);

private:
    void classSelected();
    void styleEdited();
    void refreshSample();
    TokenClass currentClass() const;

    SyntaxScheme m_scheme;
    bool m_updating = false;
};

} // namespace vmo::ide
