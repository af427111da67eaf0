/*
 * Builds the search window and carries out its commands on one memo at a time. showFor picks the
 * memo and the mode; the buttons then gather the fields through options() and leave the outcome in
 * the note. The memo is held by a guarded pointer, so the commands test it on each use and do
 * nothing once it is gone.
 */
#include "ide/editor/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vmo::ide {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDialog"));
    auto* grid = new QGridLayout(this);
    m_find = new QLineEdit(this);
    m_replace = new QLineEdit(this);
    m_replaceLabel = new QLabel(tr("Заменить на:"), this);
    grid->addWidget(new QLabel(tr("Найти:"), this), 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    m_case = new QCheckBox(tr("С учётом регистра"), this);
    m_word = new QCheckBox(tr("Слово целиком"), this);
    m_regex = new QCheckBox(tr("Регулярное выражение"), this);
    m_backward = new QCheckBox(tr("Назад"), this);
    grid->addWidget(m_case, 2, 1);
    grid->addWidget(m_word, 3, 1);
    grid->addWidget(m_regex, 4, 1);
    grid->addWidget(m_backward, 5, 1);
    m_note = new QLabel(this);
    grid->addWidget(m_note, 6, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* findButton = buttons->addButton(tr("Найти далее"), QDialogButtonBox::ActionRole);
    m_replaceButton = buttons->addButton(tr("Заменить"), QDialogButtonBox::ActionRole);
    m_replaceAllButton = buttons->addButton(tr("Заменить всё"), QDialogButtonBox::ActionRole);
    QPushButton* closeButton = buttons->addButton(tr("Закрыть"), QDialogButtonBox::RejectRole);
    // Enter in a field therefore searches for the next match.
    findButton->setDefault(true);
    grid->addWidget(buttons, 0, 2, 7, 1);
    connect(findButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { replaceOne(); });
    connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    // Hiding keeps the window and its fields for the next showFor.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::hide);
}

void FindDialog::showFor(CodeMemo* memo, bool replace)
{
    m_memo = memo;
    setWindowTitle(replace ? tr("Замена") : tr("Поиск"));
    // One window serves both modes. Hidden replace controls keep their text, so it is still there
    // on returning to replace mode.
    m_replaceLabel->setVisible(replace);
    m_replace->setVisible(replace);
    m_replaceButton->setVisible(replace);
    m_replaceAllButton->setVisible(replace);
    m_note->clear();
    if (memo) {
        QString seed = memo->selectedText();
        // A selection over several lines doesn't fit a one-line field, so the word at the caret is
        // used instead.
        if (seed.isEmpty() || seed.contains(QLatin1Char('\n'))) {
            const HoverExpression h = memo->hoverExpression(memo->caretLine(), memo->caretColumn());
            seed = h.word;
        }
        // If there is no usable word either, the text of the previous search stays.
        if (!seed.isEmpty() && !seed.contains(QLatin1Char('\n')))
            m_find->setText(seed);
    }
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    // Selected so that typing replaces the suggested text at once.
    m_find->selectAll();
}

CodeMemo::FindOptions FindDialog::options() const
{
    CodeMemo::FindOptions o;
    o.text = m_find->text();
    o.caseSensitive = m_case->isChecked();
    o.wholeWord = m_word->isChecked();
    o.regex = m_regex->isChecked();
    o.backward = m_backward->isChecked();
    return o;
}

QString FindDialog::note() const
{
    return m_note->text();
}

bool FindDialog::findNext()
{
    // The order of the tests matters: the memo is checked before it is used, and an empty text
    // never reaches the search.
    const bool found = m_memo && !m_find->text().isEmpty() && m_memo->find(options());
    m_note->setText(found ? QString() : tr("Не найдено: ") + m_find->text());
    return found;
}

bool FindDialog::replaceOne()
{
    // A read-only memo is left untouched, because the test comes before the replacement in the
    // chain.
    const bool found = m_memo && !m_find->text().isEmpty() && !m_memo->isReadOnly()
        && m_memo->replaceAndFindNext(options(), m_replace->text());
    m_note->setText(found ? QString() : tr("Не найдено: ") + m_find->text());
    return found;
}

int FindDialog::replaceAll()
{
    // Stays 0 when there is no memo, no text to find or the memo is read-only; the note then
    // reports 0 replacements.
    int n = 0;
    if (m_memo && !m_find->text().isEmpty() && !m_memo->isReadOnly())
        n = m_memo->replaceAll(options(), m_replace->text());
    m_note->setText(tr("Заменено: ") + QString::number(n));
    return n;
}

} // namespace vmo::ide
