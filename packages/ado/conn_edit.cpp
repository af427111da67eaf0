/*
 * Lets the user edit a connection string in a modal dialog, either as text or as the path of a
 * data-link file. EditConnectionString creates a dialog, hands it the string and destroys it
 * afterwards; GetConnectionString fills the controls, waits for the user and builds the result.
 * The radio buttons decide which half is live, and ChangeEnabled applies that choice while
 * emptying both edits, so texts must be set after it has run. Picking an ODBC driver or data
 * source rewrites only that part of the string.
 */
#include "packages/ado/conn_edit.h"

#include "packages/ado/odbc.h"

#include "platform/base/prompter.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace vmo::ado {

namespace {

// A QPointer turns null by itself when the dialog is destroyed, so nobody has to reset it.
QPointer<TConnectionEditor> g_connectionEditor;

const QString& fileNameKey()
{
    static const QString key = QStringLiteral("FILE NAME=");
    return key;
}

} // namespace

QString DataLinkDir()
{
    // A variable that is set but empty counts as unset.
    const QString env = qEnvironmentVariable("VELMORA_DATALINK_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmora/datalinks");
}

QStringList connectionSourceChoices()
{
    QStringList out;
    // An ODBC failure is swallowed so that the dialog still opens. What was gathered before it
    // stays: if listing the data sources fails, the drivers are still offered.
    try {
        for (const QString& d : odbcDrivers())
            out << QStringLiteral("DRIVER={%1}").arg(d);
        for (const QString& s : odbcDataSources())
            out << QStringLiteral("DSN=%1").arg(s);
    } catch (const OdbcError&) {
    }
    return out;
}

// Example: "DSN=old;Database=a;Extra={x;y}" with source "DRIVER={P}" splits into three parts,
// loses the first, and gives "DRIVER={P};Database=a;Extra={x;y}". An empty string gives the source
// alone.
QString applyConnectionSource(const QString& connectionString, const QString& source)
{
    // Anchored at the start of a part, so "MYDSN=" or a DSN mentioned inside another value does
    // not count as a source.
    static const QRegularExpression sourceKey(QStringLiteral("^\\s*(DRIVER|DSN|FILEDSN)\\s*="), QRegularExpression::CaseInsensitiveOption);
    QStringList kept;
    // Values in braces may hold ';'.
    QString part;
    int depth = 0;
    // Ends the current part. Blank parts vanish, so doubled or trailing semicolons are not carried
    // over.
    auto flush = [&] {
        if (!part.trimmed().isEmpty() && !sourceKey.match(part).hasMatch())
            kept << part.trimmed();
        part.clear();
    };
    for (QChar c : connectionString) {
        // A stray closing brace is ignored: a negative depth would make the test for zero fail and
        // stop later semicolons from splitting.
        if (c == u'{')
            ++depth;
        else if (c == u'}' && depth > 0)
            --depth;
        if (c == u';' && depth == 0)
            flush();
        else
            part += c;
    }
    // The last part usually has no semicolon after it, so it must be flushed by hand.
    flush();
    kept.prepend(source);
    return kept.join(u';');
}

// Builds the controls in code, each owned by the form, which frees them. The group box comes first
// because most controls are placed inside it.
TConnectionEditor::TConnectionEditor(QObject* owner) : vcl::Form(owner)
{
    setName(QStringLiteral("ConnectionEditor"));
    setText(QStringLiteral("Настройка подключения к базе данных"));
    setPosition(vcl::poDesktopCenter);
    setBorderStyle(vcl::bsDialog);
    setClientWidth(470);
    setClientHeight(262);

    // Takes and returns the concrete control type, so each result can be assigned straight to its
    // member.
    auto make = [this](auto* c, const char* name, vcl::Control* parent, int l, int t, int w, int h) {
        c->setName(QString::fromLatin1(name));
        c->setParentControl(parent);
        c->setBounds(l, t, w, h);
        return c;
    };
    m_group = make(new vcl::GroupBox(this), "GroupBox1", this, 8, 8, 454, 206);
    m_group->setText(QStringLiteral("Параметры подключения"));
    m_strRadio = make(new vcl::RadioButton(this), "StrRadioButton", m_group, 12, 22, 300, 20);
    m_strRadio->setText(QStringLiteral("Задать непосредственно"));
    m_connEdit = make(new vcl::Edit(this), "ConnectionStrEdit", m_group, 28, 46, 316, 24);
    m_build = make(new vcl::Button(this), "BuildCStrBtn", m_group, 352, 45, 90, 26);
    m_build->setText(QStringLiteral("&Указать"));
    m_sourceCombo = make(new vcl::ComboBox(this), "DataSourceCombo", m_group, 28, 76, 316, 24);
    // Only listed entries can be picked. The list is read once per dialog, so a data source added
    // meanwhile shows up the next time one is opened.
    m_sourceCombo->setStyle(vcl::csDropDownList);
    for (const QString& s : connectionSourceChoices())
        m_sourceCombo->items()->add(s);
    m_linkRadio = make(new vcl::RadioButton(this), "DataLinkRadioButton", m_group, 12, 112, 300, 20);
    m_linkRadio->setText(QStringLiteral("Использовать ярлык"));
    m_fileEdit = make(new vcl::Edit(this), "DCFileNameEdit", m_group, 28, 136, 316, 24);
    m_browse = make(new vcl::Button(this), "DCFileNameBtn", m_group, 352, 135, 90, 26);
    m_browse->setText(QStringLiteral("..."));
    m_udlFolder = make(new vcl::Button(this), "UDLFolderBtn", m_group, 28, 170, 160, 26);
    m_udlFolder->setText(QStringLiteral("Ярлыки данных..."));
    m_ok = make(new vcl::Button(this), "OKBtn", this, 286, 226, 84, 28);
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_ok->setModalResult(vcl::mrOk);
    m_cancel = make(new vcl::Button(this), "CancelBtn", this, 378, 226, 84, 28);
    m_cancel->setText(QStringLiteral("Отмена"));
    m_cancel->setCancel(true);
    m_cancel->setModalResult(vcl::mrCancel);

    // Checked before the handlers are attached, so the first ChangeEnabled is the explicit call at
    // the end, when all the controls exist.
    m_strRadio->setChecked(true);
    m_strRadio->OnClick = [this](QObject*& s) { ChangeEnabled(s); };
    m_linkRadio->OnClick = [this](QObject*& s) { ChangeEnabled(s); };
    m_build->OnClick = [this](QObject*& s) { BuildCStrBtnClick(s); };
    m_fileEdit->OnChange = [this](QObject*& s) { DataLinkComboChange(s); };
    m_udlFolder->OnClick = [this](QObject*& s) { UDLFolderBtnClick(s); };
    m_browse->OnClick = [this](QObject*&) { browseFile(); };
    ChangeEnabled();
}

// Switching the choice discards what was typed in either edit. The sender is not used; the state
// is read from the data-link radio button alone.
void TConnectionEditor::ChangeEnabled(QObject*)
{
    m_connEdit->setText(QString());
    m_dataLinkFile.clear();
    m_fileEdit->setText(QString());
    m_usesDataLink = m_linkRadio->checked();
    m_fileEdit->setEnabled(m_usesDataLink);
    m_browse->setEnabled(m_usesDataLink);
    m_connEdit->setEnabled(!m_usesDataLink);
    m_build->setEnabled(!m_usesDataLink);
    m_sourceCombo->setEnabled(!m_usesDataLink);
}

void TConnectionEditor::BuildCStrBtnClick(QObject*)
{
    const int i = m_sourceCombo->itemIndex();
    // Nothing is selected yet, so the string stays as it is.
    if (i < 0)
        return;
    m_connEdit->setText(applyConnectionSource(m_connEdit->text(), m_sourceCombo->items()->get(i)));
}

void TConnectionEditor::DataLinkComboChange(QObject*) { m_dataLinkFile = m_fileEdit->text(); }

void TConnectionEditor::UDLFolderBtnClick(QObject*)
{
    const QString dir = DataLinkDir();
    // Creates missing parent folders too and does nothing when the folder is there, so the file
    // manager has a place to open.
    QDir().mkpath(dir);
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void TConnectionEditor::browseFile()
{
    FileRequest r;
    r.filter = QStringLiteral("Ярлыки данных(*.udl;*.dsn)|*.udl;*.dsn");
    r.initialDir = DataLinkDir();
    r.fileName = m_fileEdit->text();
    QString chosen;
    // On cancel the path already entered is kept.
    if (Prompter::current().openFile(r, chosen))
        m_fileEdit->setText(chosen);
}

QString TConnectionEditor::GetConnectionString(const QString& source)
{
    // Found in the text itself, ignoring case: an upper-cased copy may differ in length.
    const qsizetype at = source.indexOf(fileNameKey(), 0, Qt::CaseInsensitive);
    // For "FILE NAME=/a/b.dsn" the key is found at 0 and is 10 characters long, so the file edit
    // receives "/a/b.dsn".
    m_usesDataLink = at >= 0;
    m_dataLinkFile.clear();
    m_linkRadio->setChecked(m_usesDataLink);
    m_strRadio->setChecked(!m_usesDataLink);
    // Must run before the texts are set, because it clears both edits.
    ChangeEnabled();
    if (m_usesDataLink)
        m_fileEdit->setText(source.mid(at + fileNameKey().size()));
    else
        m_connEdit->setText(source);
    // Closing the dialog in any way other than OK gives the original string back.
    if (showModal() != vcl::mrOk)
        return source;
    // The user may have switched the radio button meanwhile, so the flag now reflects the final
    // choice, not the one derived from source.
    if (m_usesDataLink)
        return fileNameKey() + m_fileEdit->text();
    return m_connEdit->text();
}

QString EditConnectionString(const QString& connectionString)
{
    auto* editor = new TConnectionEditor(nullptr);
    g_connectionEditor = editor;
    // The dialog has no owner, so this guard deletes it on return and also when an exception
    // leaves the call.
    struct Free {
        TConnectionEditor* e;
        ~Free() { delete e; }
    } freeEditor{ editor };
    return editor->GetConnectionString(connectionString);
}

TConnectionEditor* currentConnectionEditor() { return g_connectionEditor.data(); }

} // namespace vmo::ado
