#pragma once
// The script editor's options (the environment options' editor pages, which the memo's
// "Настройки..." opens alone): indentation, line wrap, whitespace, the caret line, brace
// matching, the font, line numbers and a right edge. They apply to every open memo at once
// and to every memo opened later; kept under "Editor/" in the environment's settings.

#include "ide/shell/options_dialog.h"

#include <QString>

class QCheckBox;
class QFontComboBox;
class QSpinBox;

namespace vmo::ide {

class CodeMemo;
class SettingsStore;
struct SyntaxScheme;

struct EditorOptions {
    int TabWidth = 2;
    bool UseTabs = false;
    bool AutoIndent = true;
    bool BackspaceUnindents = true;
    bool WrapLines = false;
    bool ShowWhitespace = false;
    bool HighlightCaretLine = false;
    bool BraceMatching = true;
    QString FontFamily; // empty: the scheme's
    int FontSize = 0; // 0: the scheme's
    bool LineNumbers = true;
    int RightEdge = 0; // the column of a guide line; 0: none

    void load(const SettingsStore& store);
    void save(SettingsStore& store) const;
    // The scheme in this font (its own when none is set).
    SyntaxScheme withFont(SyntaxScheme scheme) const;
    void applyTo(CodeMemo& memo) const;

    bool operator==(const EditorOptions&) const = default;
};

// Page 3 "Редактор": how text is typed and laid out.
class EditorOptionsPage : public OptionsPage {
    Q_OBJECT
public:
    // `applied` runs after the options changed (the editor saves and reapplies them).
    EditorOptionsPage(EditorOptions& options, std::function<void()> applied, QWidget* parent = nullptr);
    void apply() override;

    QSpinBox* TabWidthEdit;
    QCheckBox* UseTabsCheck;
    QCheckBox* AutoIndentCheck;
    QCheckBox* BackspaceUnindentsCheck;
    QCheckBox* WrapLinesCheck;
    QCheckBox* ShowWhitespaceCheck;
    QCheckBox* HighlightCaretLineCheck;
    QCheckBox* BraceMatchingCheck;

private:
    EditorOptions& m_options;
    std::function<void()> m_applied;
};

// Page 4 "Отображение": font, line numbers, right edge.
class EditorDisplayPage : public OptionsPage {
    Q_OBJECT
public:
    EditorDisplayPage(EditorOptions& options, std::function<void()> applied, QWidget* parent = nullptr);
    void apply() override;

    QCheckBox* OwnFontCheck; // off: each language's scheme names the font
    QFontComboBox* FontCombo;
    QSpinBox* FontSizeEdit;
    QCheckBox* LineNumbersCheck;
    QSpinBox* RightEdgeEdit;

private:
    EditorOptions& m_options;
    std::function<void()> m_applied;
};

// The orders of the two pages in the options dialog.
inline constexpr int EditorOptionsPageOrder = 3;
inline constexpr int EditorDisplayPageOrder = 4;

} // namespace vmo::ide
