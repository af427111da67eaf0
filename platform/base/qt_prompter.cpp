/*
 * Shows questions as modal Qt dialogs and turns their outcome back into the class library's
 * results. Each question first passes ModalDialogGuard::intercept; when that returns true, no
 * dialog opens and the caller gets the safe answer or a cancel. Message boxes translate their
 * button set through one table, while input and file questions write their out parameter only on
 * acceptance. installQtPrompter makes one shared object the process prompter.
 */
#include "platform/base/qt_prompter.h"

#include "platform/base/modal_dialog_guard.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vmo {

namespace {

struct ButtonMap {
    MsgDlgBtn ours;
    QMessageBox::StandardButton qt;
    int result;
};

// Read in both directions by message(): from ours to qt when the box is built, from qt to result
// when it closes.
const ButtonMap Buttons[] = {
    { mbYes, QMessageBox::Yes, mrYes },
    { mbNo, QMessageBox::No, mrNo },
    { mbOK, QMessageBox::Ok, mrOk },
    { mbCancel, QMessageBox::Cancel, mrCancel },
    { mbAbort, QMessageBox::Abort, mrAbort },
    { mbRetry, QMessageBox::Retry, mrRetry },
    { mbIgnore, QMessageBox::Ignore, mrIgnore },
    { mbAll, QMessageBox::YesAll, mrAll },
    { mbNoToAll, QMessageBox::NoToAll, mrNoToAll },
    { mbYesToAll, QMessageBox::YesToAll, mrYesToAll },
    { mbHelp, QMessageBox::Help, mrNone },
};

QString captionOf(const MessageRequest& r)
{
    if (!r.caption.isEmpty())
        return r.caption;
    // Without a caption the title follows the type; only mtCustom leaves the switch and gets the
    // application's name.
    switch (r.type) {
    case MsgDlgType::mtWarning: return QMessageBox::tr("Warning");
    case MsgDlgType::mtError: return QMessageBox::tr("Error");
    case MsgDlgType::mtInformation: return QMessageBox::tr("Information");
    case MsgDlgType::mtConfirmation: return QMessageBox::tr("Confirm");
    case MsgDlgType::mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

// Null when no window of the program is active; the dialog then has no parent.
QWidget* parentWindow() { return QApplication::activeWindow(); }

} // namespace

int QtPrompter::message(const MessageRequest& r)
{
    if (ModalDialogGuard::intercept(QStringLiteral("message box: ") + r.text))
        return safeAnswer(r.buttons);
    QMessageBox box(parentWindow());
    box.setWindowTitle(captionOf(r));
    box.setTextFormat(Qt::PlainText); // texts may come from files and peers
    box.setText(r.text);
    switch (r.type) {
    case MsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::mtCustom: break;
    }
    QMessageBox::StandardButtons set;
    for (const ButtonMap& b : Buttons)
        if (r.buttons & b.ours)
            set |= b.qt;
    // A set without a known bit, such as 0, gets an OK button, whose click returns mrOk.
    if (!set)
        set = QMessageBox::Ok;
    box.setStandardButtons(set);
    // A default that is not among the offered buttons is ignored.
    for (const ButtonMap& b : Buttons)
        if (r.defaultResult != mrNone && b.result == r.defaultResult && (r.buttons & b.ours))
            box.setDefaultButton(b.qt);
    if (r.buttons & mbCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const ButtonMap& b : Buttons)
        if (clicked && box.standardButton(const_cast<QAbstractButton*>(clicked)) == b.qt)
            return b.result;
    // Reached when no button of the table was clicked, so the caller still gets a usable result.
    return safeAnswer(r.buttons);
}

bool QtPrompter::inputQuery(const QString& caption, const QString& prompt, QString& value, bool password)
{
    if (ModalDialogGuard::intercept(QStringLiteral("input box: ") + prompt))
        return false;
    bool ok = false;
    const QString v = QInputDialog::getText(parentWindow(), caption, prompt, password ? QLineEdit::Password : QLineEdit::Normal,
        value, &ok);
    // The flag tells acceptance, not the text: an empty text can be confirmed, and a cancel
    // returns an empty one too.
    if (ok)
        value = v;
    return ok;
}

QString QtPrompter::toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Takes description and patterns in pairs; an unpaired last part is dropped, so an empty
    // filter yields an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(u';', u' ');
        // The description "Text (*.txt)" with the pattern "*.txt" already ends in its patterns and
        // stays as it is, instead of showing them twice.
        out << (desc.endsWith(u'(' + patterns + u')') ? desc : desc + QStringLiteral(" (") + patterns + u')');
    }
    return out.join(QStringLiteral(";;"));
}

bool QtPrompter::openFile(const FileRequest& r, QString& fileName)
{
    if (ModalDialogGuard::intercept(QStringLiteral("open file dialog: ") + r.caption))
        return false;
    // The static dialog function takes one start path for both folder and proposed name, so the
    // two are joined here.
    const QString start = r.fileName.isEmpty() ? r.initialDir : QDir(r.initialDir).filePath(r.fileName);
    const QString f = QFileDialog::getOpenFileName(parentWindow(), r.caption, start, toQtFilter(r.filter));
    if (f.isEmpty())
        return false;
    fileName = f;
    return true;
}

bool QtPrompter::saveFile(const FileRequest& r, QString& fileName)
{
    if (ModalDialogGuard::intercept(QStringLiteral("save file dialog: ") + r.caption))
        return false;
    QFileDialog dlg(parentWindow(), r.caption, r.initialDir, toQtFilter(r.filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Both ".vlap" and "vlap" give the suffix "vlap".
    if (!r.defaultExt.isEmpty())
        dlg.setDefaultSuffix(r.defaultExt.startsWith(u'.') ? r.defaultExt.mid(1) : r.defaultExt);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    // Entries count from 1, so 2 selects nameFilters().at(1); 0 or a number past the end leaves
    // the dialog's own choice.
    if (r.filterIndex > 0 && r.filterIndex <= dlg.nameFilters().size())
        dlg.selectNameFilter(dlg.nameFilters().at(r.filterIndex - 1));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().front();
    return true;
}

bool QtPrompter::chooseFolder(const QString& caption, QString& folder)
{
    if (ModalDialogGuard::intercept(QStringLiteral("folder dialog: ") + caption))
        return false;
    // The incoming folder is where the dialog starts; a cancel returns an empty path and leaves it
    // unchanged.
    const QString f = QFileDialog::getExistingDirectory(parentWindow(), caption, folder);
    if (f.isEmpty())
        return false;
    folder = f;
    return true;
}

void installQtPrompter()
{
    // Static, because the object must outlive this call; calling again installs the same one.
    static QtPrompter prompter;
    Prompter::setCurrent(&prompter);
}

} // namespace vmo
