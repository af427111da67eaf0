#pragma once
// The debugger's tool windows: the watch list and its dialog, the breakpoint list and its
// dialog, the running applications, the evaluate window and the call stack. Each list
// follows one item (the editor's tab in front, or the break's); every change goes to the
// debugged applications at once and, when the environment keeps debug information, into
// the item's storage (through DebuggerPart).

#include "framework/project/project_item.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::kx {
class TBreakPoint;
class TDebugExpression;
}

namespace vmo::ide {

class DebuggerPart;
class TDebugAppNode;

// ---- watches ----

// "Выражение": a watch's expression, digits, enabled and format. OK stays disabled while
// the digits are no number.
class TWatchPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TWatchPropForm(QWidget* parent = nullptr);
    QComboBox* Expr;
    QLineEdit* Digits;
    QCheckBox* chkEnabled;
    QRadioButton* rgFormat[3];
    QPushButton* okButton;
    void fill(const kx::TDebugExpression& watch);
    void read(kx::TDebugExpression& watch) const;
    int format() const;
private:
    void validate();
};

class TWatchListForm : public QWidget {
    Q_OBJECT
public:
    explicit TWatchListForm(DebuggerPart& part, QWidget* parent = nullptr);

    kx::TProjectItem* Item() const { return m_item.data(); }
    bool CanEvaluate() const { return m_canEvaluate; }
    void ShowItem(kx::TProjectItem* item);
    void ClearList();
    void AddWatch();
    void InsertWatch();
    void EditWatch();
    void DeleteWatch();
    void DeleteAll();
    void ChangeEnabled();
    void EnableAll(bool enable);

    QTreeWidget* list() const { return m_list; }
    QAction* action(const QString& name) const;
    void updateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fillRow(QTreeWidgetItem* row, kx::TDebugExpression* watch);
    void evaluate(kx::TDebugExpression* watch);
    bool runDialog(kx::TDebugExpression* watch, bool fillFrom);
    void store();
    kx::TDebugExpression* focused() const;

    DebuggerPart& m_part;
    QPointer<kx::TProjectItem> m_item;
    bool m_canEvaluate = false;
    QTreeWidget* m_list;
    QList<QAction*> m_actions;
};

// ---- breakpoints ----

// "Контрольная точка": line, condition, pass count, enabled; "Дополнительно": break, log
// message and log expression. OK stays disabled while a number field is no number or the
// line is out of the script or already has another breakpoint.
class TBPPropForm : public QDialog {
    Q_OBJECT
public:
    TBPPropForm(int lineCount, QList<int> takenLines, QWidget* parent = nullptr);
    QLineEdit* LineEdit;
    QLineEdit* ConditionEdit;
    QLineEdit* PassCountEdit;
    QCheckBox* EnabledCheckBox;
    QPushButton* MoreBtn;
    QGroupBox* AdditionalPanel;
    QCheckBox* BreakCheck;
    QCheckBox* MsgCheckBox;
    QLineEdit* MessageEdit;
    QCheckBox* ExprCheckBox;
    QLineEdit* ExprEdit;
    QPushButton* okButton;
    void fill(const kx::TBreakPoint& bp);
    // Applies the dialog to the breakpoint (line only when its edit is enabled).
    void read(kx::TBreakPoint& bp) const;
    void setAdditionalVisible(bool on);
    bool valid() const;
private:
    void validate();
    void checksChanged();
    int m_lineCount;
    QList<int> m_taken;
};

class TBPListForm : public QWidget {
    Q_OBJECT
public:
    explicit TBPListForm(DebuggerPart& part, QWidget* parent = nullptr);

    kx::TProjectItem* Item() const { return m_item.data(); }
    void ShowItem(kx::TProjectItem* item);
    void ClearList();
    // The dialog for a new breakpoint at the caret line of the item's editor.
    void AddAtCaret();
    bool CanAddAtCaret() const;
    void DeleteFocused();
    void DeleteAll();
    void ViewSource();
    void Properties();
    // The dialog of the item's breakpoint on that 0-based line (the memo menu's "Свойства...").
    void PropertiesOfLine(kx::TProjectItem* item, int line);
    void ChangeEnabled();
    void EnableAll(bool enable);
    // Rebuilds the rows from the item (after the editor changed its marks).
    void refresh();

    QTreeWidget* list() const { return m_list; }
    QAction* action(const QString& name) const;
    void updateActions();

private:
    void changed(); // marks, engine, storage
    kx::TBreakPoint* focused() const;

    DebuggerPart& m_part;
    QPointer<kx::TProjectItem> m_item;
    QTreeWidget* m_list;
    QList<QAction*> m_actions;
};

// ---- running applications ----

class TDebuggerView : public QWidget {
    Q_OBJECT
public:
    explicit TDebuggerView(DebuggerPart& part, QWidget* parent = nullptr);
    void AddNode(TDebugAppNode* node);
    void RemoveNode(TDebugAppNode* node);
    void UnbindItem(kx::TProjectItem* item);
    void OpenSelected();
    void ResetSelected();
    QTreeWidget* tree() const { return m_tree; }
    TDebugAppNode* nodeOf(QTreeWidgetItem* row) const;

private:
    QTreeWidgetItem* rowOf(TDebugAppNode* node) const;
    DebuggerPart& m_part;
    QTreeWidget* m_tree;
};

// ---- evaluate ----

class TEvalForm : public QWidget {
    Q_OBJECT
public:
    explicit TEvalForm(DebuggerPart& part, QWidget* parent = nullptr);
    QComboBox* Expression;
    QPlainTextEdit* ExpResult;
    // Evaluates the expression's text while stopped; false otherwise.
    bool EvaluateExpression();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DebuggerPart& m_part;
};

// ---- call stack ----

class TCallStackForm : public QWidget {
    Q_OBJECT
public:
    explicit TCallStackForm(DebuggerPart& part, QWidget* parent = nullptr);
    void AddFrame(kx::TProjectItem* item, const QString& description, int line, int column);
    void Clear();
    void OpenSelected();
    int count() const;
    QTreeWidget* list() const { return m_list; }

private:
    DebuggerPart& m_part;
    QTreeWidget* m_list;
    QList<QPointer<kx::TProjectItem>> m_items; // per row: the item, held weakly
};

} // namespace vmo::ide
