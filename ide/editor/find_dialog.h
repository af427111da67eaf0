#pragma once
// The editor's find and replace window: not modal, it works on the memo in front of the
// script editor (the memo it was last shown for). In find mode the replace row is hidden.

#include "ide/editor/code_memo.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vmo::ide {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent = nullptr);

    // Shows the window for the memo; the selection (or the word at the caret) becomes the
    // text to find.
    void showFor(CodeMemo* memo, bool replace);
    CodeMemo* memo() const { return m_memo; }
    CodeMemo::FindOptions options() const;

    QLineEdit* findEdit() const { return m_find; }
    QLineEdit* replaceEdit() const { return m_replace; }
    QCheckBox* caseBox() const { return m_case; }
    QCheckBox* wordBox() const { return m_word; }
    QCheckBox* regexBox() const { return m_regex; }
    QCheckBox* backwardBox() const { return m_backward; }

    // The buttons' commands; false (and a note in the window) when nothing was found.
    bool findNext();
    bool replaceOne();
    int replaceAll();
    // The note under the fields ("Не найдено", "Заменено: 3").
    QString note() const;

private:
    QPointer<CodeMemo> m_memo;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_replace = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_word = nullptr;
    QCheckBox* m_regex = nullptr;
    QCheckBox* m_backward = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace vmo::ide
