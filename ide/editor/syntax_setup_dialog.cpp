/*
 * Two dialogs: one assigns a scheme file to each script language, the other edits a single scheme.
 * In the first, choosing a language selects its scheme in the combo box and shows the preview;
 * choices gather in m_assignments and reach the INI file only through apply(). The scheme editor
 * works on a copy of its own, which editScheme() saves to the store once the dialog is accepted.
 * The combo box rows run parallel to m_files, and in both dialogs m_updating marks changes made by
 * the code, so that the widgets' signals do not store them as the user's.
 */
#include "ide/editor/syntax_setup_dialog.h"

#include "ide/core/settings_store.h"
#include "ide/editor/code_memo.h"

#include "framework/dialogs/dialog_runner.h"

#include "platform/base/ini_file.h"
#include "platform/base/prompter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

namespace {

// Holds the language name on its tree node. The root node has no such data, which is how
// selectedLanguage() tells it from a language.
constexpr int LanguageRole = Qt::UserRole + 1;

// The box must have been created with a Cancel button, as the result of button() is used without a
// test. Both dialogs share this caption and its translation context.
QPushButton* cancelButton(QDialogButtonBox* box)
{
    QPushButton* b = box->button(QDialogButtonBox::Cancel);
    b->setText(QCoreApplication::translate("vmo::ide::TSyntaxSetupForm", "Отмена"));
    return b;
}

// An unset colour shows as an empty swatch. The fill is needed in that case too, since a new
// pixmap has undefined contents.
void colourButton(QToolButton* button, const QColor& colour)
{
    QPixmap swatch(24, 14);
    swatch.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    button->setIcon(QIcon(swatch));
}

} // namespace

TSyntaxSetupForm::TSyntaxSetupForm(const SchemeStore& store, const QString& iniFile, const QStringList& languages,
    QWidget* parent)
    : QDialog(parent), m_store(store), m_ini(iniFile)
{
    setObjectName(QStringLiteral("SyntaxSetupForm"));
    setWindowTitle(tr("Схемы синтаксиса"));
    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    // The only top-level item; selectLanguage() looks for the languages among the children of item
    // 0.
    auto* root = new QTreeWidgetItem(Tree, { tr("Языки") });
    // The file is read for the assignments once, here. From now on m_assignments is what the
    // dialog shows, and apply() writes it back.
    IniFile ini(m_ini);
    for (const QString& language : languages) {
        auto* node = new QTreeWidgetItem(root, { language });
        node->setData(0, LanguageRole, language);
        m_assignments.insert(language, assignedScheme(ini, language));
    }
    Tree->expandAll();
    // The dialog opens with no language chosen, so the combo box starts disabled. No signal is
    // connected yet, which matters because languageSelected() uses widgets that are created
    // further down.
    Tree->setCurrentItem(root);
    SCombo = new QComboBox(this);
    SCombo->setObjectName(QStringLiteral("SCombo"));
    EditBtn = new QPushButton(tr("Редактировать схему..."), this);
    Preview = new CodeMemo(this);
    Preview->setObjectName(QStringLiteral("SyntaxPreview"));
    Preview->setReadOnly(true);
    Preview->setMinimumHeight(160);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    ApplyBtn = buttons->button(QDialogButtonBox::Apply);
    ApplyBtn->setText(tr("Применить"));
    cancelButton(buttons);

    auto* right = new QWidget(this);
    auto* form = new QFormLayout(right);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Схема:"), SCombo);
    form->addRow(QString(), EditBtn);
    auto* top = new QHBoxLayout;
    top->addWidget(Tree, 1);
    top->addWidget(right, 2);
    auto* topWidget = new QWidget(this);
    topWidget->setLayout(top);
    top->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->addWidget(topWidget);
    m_split->addWidget(Preview);
    // Extra height goes to the preview.
    m_split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_split, 1);
    layout->addWidget(buttons);

    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { languageSelected(); });
    connect(SCombo, &QComboBox::currentIndexChanged, this, [this](int index) { schemeChosen(index); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { editScheme(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { apply(); });
    // OK closes the dialog only when the assignments were written; after a failure it stays open
    // with the choices intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    listSchemes();
    languageSelected();
    resize(560, 440);
}

// The splitter is still alive here: child widgets are deleted later, by the base class destructor.
// The store given to keepLayoutIn() has to outlive the dialog.
TSyntaxSetupForm::~TSyntaxSetupForm()
{
    if (m_props)
        m_props->write(QStringLiteral("SyntaxProps/PreviewHeight"), m_split->sizes().value(1));
}

// Restores the preview height and remembers the store for the destructor to write to. With a null
// store nothing is restored or saved.
void TSyntaxSetupForm::keepLayoutIn(SettingsStore* store)
{
    m_props = store;
    const int height = store ? store->readInt(QStringLiteral("SyntaxProps/PreviewHeight"), 0) : 0;
    // 0 stands for "nothing saved". The upper part is given at least 80: of a total of 440, a
    // saved 200 leaves 240, while a saved 400 would leave 40 and so asks for 80 and 400, which the
    // splitter scales to the room it has.
    if (height > 0) {
        const QList<int> sizes = m_split->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        m_split->setSizes({ std::max(total - height, 80), height });
    }
}

// Empty when the root node or nothing is current; callers take that as "no language".
QString TSyntaxSetupForm::selectedLanguage() const
{
    QTreeWidgetItem* node = Tree->currentItem();
    return node ? node->data(0, LanguageRole).toString() : QString();
}

// Fills m_files and the combo box in the same order, so that a row number is an index into
// m_files. Each file is loaded just for the name it carries; one without a name is listed by its
// file name alone.
void TSyntaxSetupForm::listSchemes()
{
    // The first item added to an empty combo box becomes current and sends currentIndexChanged.
    // Without the flag, schemeChosen() would assign the first file to the selected language.
    m_updating = true;
    SCombo->clear();
    m_files = m_store.schemeFiles();
    for (const QString& file : m_files) {
        const LoadedScheme loaded = m_store.load(file, QString());
        SCombo->addItem(loaded.scheme.name.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(loaded.scheme.name, file));
    }
    m_updating = false;
    // Puts the combo box back on the language's own scheme after the refill.
    languageSelected();
}

// The choice as it stands in the dialog, which may not have been applied yet; empty for a language
// not in the list.
QString TSyntaxSetupForm::assignment(const QString& language) const
{
    return m_assignments.value(language);
}

// The name must match exactly, including case. The combo box and preview follow through the tree's
// currentItemChanged signal.
bool TSyntaxSetupForm::selectLanguage(const QString& language)
{
    QTreeWidgetItem* root = Tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->data(0, LanguageRole).toString() == language) {
            Tree->setCurrentItem(root->child(i));
            return true;
        }
    return false;
}

bool TSyntaxSetupForm::chooseScheme(const QString& fileName)
{
    const int at = int(m_files.indexOf(fileName));
    if (at < 0)
        return false;
    // Setting the row that is already current sends no signal, hence the direct call after it.
    // When the signal does come, the second call only repeats the same assignment. With no
    // language selected, just the preview changes.
    SCombo->setCurrentIndex(at);
    schemeChosen(at);
    return true;
}

void TSyntaxSetupForm::languageSelected()
{
    const QString language = selectedLanguage();
    m_updating = true;
    // An assigned file that is not in the list gives -1: the combo box goes blank and editing is
    // disabled, but the assignment stays in m_assignments.
    const int at = language.isEmpty() ? -1 : int(m_files.indexOf(m_assignments.value(language)));
    SCombo->setCurrentIndex(at);
    m_updating = false;
    SCombo->setEnabled(!language.isEmpty());
    EditBtn->setEnabled(!language.isEmpty() && at >= 0);
    showPreview(at >= 0 ? m_files[at] : QString());
}

// Records the user's choice for the selected language in memory only. A blank row never erases an
// assignment.
void TSyntaxSetupForm::schemeChosen(int index)
{
    if (m_updating)
        return;
    const QString language = selectedLanguage();
    const QString file = index >= 0 && index < m_files.size() ? m_files[index] : QString();
    EditBtn->setEnabled(!language.isEmpty() && !file.isEmpty());
    if (!language.isEmpty() && !file.isEmpty())
        m_assignments.insert(language, file);
    showPreview(file);
}

void TSyntaxSetupForm::showPreview(const QString& fileName)
{
    // Read-only is lifted while scheme and text are replaced and comes back on the last line, so a
    // return in between would leave the preview editable.
    Preview->setReadOnly(false);
    if (fileName.isEmpty()) {
        Preview->setScheme(colourlessScheme());
        Preview->setText(QString());
    } else {
        const LoadedScheme loaded = m_store.load(fileName, selectedLanguage());
        Preview->setScheme(loaded.scheme);
        // A scheme without a sample shows an empty preview.
        const QString sample = m_store.sampleText(fileName);
        Preview->setText(sample.isNull() ? QString() : sample);
    }
    Preview->setReadOnly(true);
}

// Writes the assignments of all languages, changed or not. The signal goes out only after
// UpdateFile() has returned; an exception on the way ends in the message and false, which keeps
// the dialog open after OK.
bool TSyntaxSetupForm::apply()
{
    try {
        IniFile ini(m_ini);
        for (auto it = m_assignments.constBegin(); it != m_assignments.constEnd(); ++it)
            assignScheme(ini, it.key(), it.value());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        Prompter::current().MessageDlg(
            tr("Не удалось записать '%1': %2").arg(m_ini, QString::fromUtf8(e.what())), MsgDlgType::mtError,
            mbOK);
        return false;
    }
    emit applied();
    return true;
}

// The edited scheme is saved at once under its file name, so cancelling the setup dialog
// afterwards does not take it back. False means that no scheme was selected, the editor was
// cancelled or saving failed.
bool TSyntaxSetupForm::editScheme()
{
    const QString language = selectedLanguage();
    const int index = SCombo->currentIndex();
    if (language.isEmpty() || index < 0 || index >= m_files.size())
        return false;
    const QString file = m_files[index];
    const LoadedScheme loaded = m_store.load(file, language);
    SchemeEditorDialog editor(loaded.scheme, m_store.sampleText(file), this);
    if (kx::runDialog(editor) != QDialog::Accepted)
        return false;
    try {
        m_store.save(file, editor.scheme());
        // The sample goes along, so the user's copy previews as the installed one did.
        const QString sample = m_store.sampleText(file);
        // Drops the four characters of ".sch": "Basic.sch" becomes "Basic.txt" in the user's
        // directory. A sample already there is kept, and one that cannot be opened for writing is
        // passed over, as the scheme itself is saved by then.
        const QString userSample = m_store.userDir() + u'/' + file.left(file.size() - 4) + QStringLiteral(".txt");
        if (!sample.isNull() && !QFile::exists(userSample)) {
            QFile out(userSample);
            if (out.open(QIODevice::WriteOnly))
                out.write(sample.toUtf8());
        }
    } catch (const std::exception& e) {
        Prompter::current().MessageDlg(QString::fromUtf8(e.what()), MsgDlgType::mtError, mbOK);
        return false;
    }
    emit schemeSaved(file);
    // The list is built anew because the name shown in the combo box may have been edited.
    listSchemes();
    selectLanguage(language);
    return true;
}

// ---- the scheme editor ----

SchemeEditorDialog::SchemeEditorDialog(const SyntaxScheme& scheme, const QString& sample, QWidget* parent)
    : QDialog(parent), m_scheme(scheme)
{
    // The widgets write straight into m_scheme, a copy of the scheme passed in. The caller fetches
    // it after the dialog is accepted; on cancel it is simply dropped.
    setObjectName(QStringLiteral("SchemeEditor"));
    setWindowTitle(tr("Схема синтаксиса"));
    NameEdit = new QLineEdit(scheme.name, this);
    FontEdit = new QLineEdit(scheme.fontFamily, this);
    SizeEdit = new QSpinBox(this);
    SizeEdit->setRange(6, 48);
    // Set before the box is connected: a size outside the range, say 60, shows as 48 while
    // m_scheme keeps 60 until the user changes the box.
    SizeEdit->setValue(scheme.fontSize);
    Classes = new QListWidget(this);
    // Rows are added in enum order, so a row number is the TokenClass value; currentClass() and
    // selectClass() convert by a cast.
    for (int c = 0; c < TokenClassCount; ++c)
        Classes->addItem(tokenClassCaption(TokenClass(c)));
    ForegroundBtn = new QToolButton(this);
    ForegroundBtn->setText(tr("Цвет текста..."));
    ForegroundBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BackgroundBtn = new QToolButton(this);
    BackgroundBtn->setText(tr("Цвет фона..."));
    BackgroundBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BoldBox = new QCheckBox(tr("Жирный"), this);
    ItalicBox = new QCheckBox(tr("Курсив"), this);
    UnderlineBox = new QCheckBox(tr("Подчёркнутый"), this);
    Sample = new CodeMemo(this);
    Sample->setText(sample);
    Sample->setReadOnly(true);
    Sample->setMinimumHeight(120);

    auto* head = new QFormLayout;
    head->addRow(tr("Название:"), NameEdit);
    auto* font = new QHBoxLayout;
    font->addWidget(FontEdit, 1);
    font->addWidget(SizeEdit);
    head->addRow(tr("Шрифт:"), font);
    auto* styleBox = new QVBoxLayout;
    styleBox->addWidget(ForegroundBtn);
    styleBox->addWidget(BackgroundBtn);
    styleBox->addWidget(BoldBox);
    styleBox->addWidget(ItalicBox);
    styleBox->addWidget(UnderlineBox);
    styleBox->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(Classes, 1);
    middle->addLayout(styleBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cancelButton(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(middle);
    layout->addWidget(Sample, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Classes, &QListWidget::currentRowChanged, this, [this] { classSelected(); });
    // toggled also comes when the code sets a box, so styleEdited() has to check m_updating.
    for (QCheckBox* box : { BoldBox, ItalicBox, UnderlineBox })
        connect(box, &QCheckBox::toggled, this, [this] { styleEdited(); });
    // The sample does not show the name, so no refresh is needed.
    connect(NameEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_scheme.name = t; });
    connect(FontEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_scheme.fontFamily = t;
        refreshSample();
    });
    connect(SizeEdit, &QSpinBox::valueChanged, this, [this](int v) {
        m_scheme.fontSize = v;
        refreshSample();
    });
    auto pick = [this](bool foreground) {
        const TokenStyle& s = m_scheme.styles[currentClass()];
        QColorDialog dialog(foreground ? s.foreground : s.background, this);
        if (kx::runDialog(dialog) == QDialog::Accepted) {
            if (foreground)
                setForeground(dialog.selectedColor());
            else
                setBackground(dialog.selectedColor());
        }
    };
    // pick is copied into the handlers because the local lambda is gone when the constructor ends.
    connect(ForegroundBtn, &QToolButton::clicked, this, [pick] { pick(true); });
    connect(BackgroundBtn, &QToolButton::clicked, this, [pick] { pick(false); });
    // Done after connecting, so that classSelected() runs and fills the boxes and swatches for the
    // first time.
    Classes->setCurrentRow(tcKeyword);
    refreshSample();
    resize(520, 480);
}

// With no current row (-1) the default class is taken, so the result is always a valid index into
// styles.
TokenClass SchemeEditorDialog::currentClass() const
{
    const int row = Classes->currentRow();
    return row >= 0 && row < TokenClassCount ? TokenClass(row) : tcDefault;
}

void SchemeEditorDialog::selectClass(TokenClass cls)
{
    Classes->setCurrentRow(int(cls));
}

void SchemeEditorDialog::classSelected()
{
    const TokenStyle& s = m_scheme.styles[currentClass()];
    // Without the flag the first setChecked() that changes a box would call styleEdited(), which
    // stores all three boxes. Going from a bold italic class to a plain one, clearing Bold would
    // write the old Italic into the plain class.
    m_updating = true;
    BoldBox->setChecked(s.bold);
    ItalicBox->setChecked(s.italic);
    UnderlineBox->setChecked(s.underline);
    colourButton(ForegroundBtn, s.foreground);
    colourButton(BackgroundBtn, s.background);
    m_updating = false;
}

void SchemeEditorDialog::styleEdited()
{
    if (m_updating)
        return;
    // All three flags are stored whichever box was toggled; the other two already match the class,
    // as classSelected() set them.
    TokenStyle& s = m_scheme.styles[currentClass()];
    s.bold = BoldBox->isChecked();
    s.italic = ItalicBox->isChecked();
    s.underline = UnderlineBox->isChecked();
    refreshSample();
}

// Changes the class selected in the list and keeps its swatch and the sample in step; an invalid
// colour makes the class inherit again.
void SchemeEditorDialog::setForeground(const QColor& colour)
{
    m_scheme.styles[currentClass()].foreground = colour;
    colourButton(ForegroundBtn, colour);
    refreshSample();
}

void SchemeEditorDialog::setBackground(const QColor& colour)
{
    m_scheme.styles[currentClass()].background = colour;
    colourButton(BackgroundBtn, colour);
    refreshSample();
}

// Hands over the whole scheme each time, so font, size and styles need no separate updates.
void SchemeEditorDialog::refreshSample()
{
    Sample->setScheme(m_scheme);
}

} // namespace vmo::ide
